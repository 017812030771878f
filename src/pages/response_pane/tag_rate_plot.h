#pragma once

#include "provider/tag_tally.h"

#include <QColor>
#include <QWidget>

#include <array>

namespace quillon {

struct Theme;

// The plot's ground and its two lines in one theme; each line stands out
// from the ground by at least 3:1.
struct PlotColours {
    QColor background, reads, newTags;
};
PlotColours plotColours(const Theme& theme);

// The plot of the tag panel: reads per second and new tags per second over
// the last sixty seconds, drawn with QPainter from the samples it is given
// (the panel hands them over at most four times a second), in plotColours()
// of its theme. Its accessible
// description says the newest whole second's figures. Event loop thread.
class TagRatePlot : public QWidget {
    Q_OBJECT
public:
    explicit TagRatePlot(QWidget* parent = nullptr);

    void setSamples(const std::array<TagSecond, TagTally::kPlotSeconds>& samples);
    const std::array<TagSecond, TagTally::kPlotSeconds>& samples() const { return _samples; }

    QSize sizeHint() const override { return QSize(360, 96); }
    QSize minimumSizeHint() const override { return QSize(120, 60); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<TagSecond, TagTally::kPlotSeconds> _samples{};
};

}  // namespace quillon
