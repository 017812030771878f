#pragma once

#include "provider/tag_tally.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

namespace quillon {

struct Theme;

// The plot's ground and its two lines in one theme; each line stands out
// from the ground by at least 3:1.
struct PlotColours {
    QColor background, reads, newTags;
};
PlotColours plotColours(const Theme& theme);

// One line of a plot split by a field's values: its legend, its colour (an
// index into the theme's plotSeries) and its reads in each second.
struct PlotSeries {
    QString label;
    int colour = 0;
    std::array<qint64, TagTally::kPlotSeconds> reads{};
    bool operator==(const PlotSeries&) const = default;
};

// The plot of the tag panel: reads per second and new tags per second over
// the last sixty seconds, or, split by a field, the reads per second of each
// of its values, drawn with QPainter from the samples it is given (the panel
// hands them over at most four times a second), in the colours of its theme,
// with a legend above that wraps in a narrow plot. Its accessible description
// says the newest whole second's figures. Event loop thread.
class TagRatePlot : public QWidget {
    Q_OBJECT
public:
    explicit TagRatePlot(QWidget* parent = nullptr);

    void setSamples(const std::array<TagSecond, TagTally::kPlotSeconds>& samples);
    const std::array<TagSecond, TagTally::kPlotSeconds>& samples() const { return _samples; }
    // The lines of a split plot; none: the reads and new tags.
    void setSplit(std::vector<PlotSeries> series);
    const std::vector<PlotSeries>& split() const { return _split; }

    QSize sizeHint() const override { return QSize(360, 96); }
    QSize minimumSizeHint() const override { return QSize(120, 60); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void describe();

    std::array<TagSecond, TagTally::kPlotSeconds> _samples{};
    std::vector<PlotSeries> _split;
};

}  // namespace quillon
