/*
 * Draws the read-rate plot with QPainter from the figures it is handed and puts the newest whole
 * second into words for accessibility. setSamples and setSplit store the data, have describe renew
 * the text and ask for a repaint when the lines on show have changed; paintEvent then builds its
 * lines afresh from the stored data. A split that is not empty takes precedence over the samples
 * in both text and picture.
 */
#include "pages/response_pane/tag_rate_plot.h"

#include "widgets/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillon {

namespace {

// One curve ready to paint. paintEvent brings samples and split series alike to this form, so
// scaling, legend and drawing need one path for both.
struct Line {
    QString label;
    QColor colour;
    std::array<qint64, TagTally::kPlotSeconds> values;
    bool fill;
};

}  // namespace

PlotColours plotColours(const Theme& theme) {
    return {theme.card, theme.plotReads, theme.plotNewTags};
}

TagRatePlot::TagRatePlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tagRatePlot"));
    setAccessibleName(QStringLiteral("Read rate"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // This asks for no repaint, since nothing differs, but it gives the widget a description
    // before the first real samples come.
    setSamples(_samples);
}

void TagRatePlot::setSamples(const std::array<TagSecond, TagTally::kPlotSeconds>& samples) {
    // Compared here because _samples is overwritten just below.
    const bool same = std::equal(samples.begin(), samples.end(), _samples.begin(),
                                 [](const TagSecond& a, const TagSecond& b) {
                                     return a.reads == b.reads && a.newTags == b.newTags;
                                 });
    _samples = samples;
    describe();
    // A split plot draws none of _samples, so new ones need no repaint; they are stored all the
    // same for when the split ends.
    if (!same && _split.empty()) {
        update();
    }
}

void TagRatePlot::setSplit(std::vector<PlotSeries> series) {
    if (series == _split) {
        return;
    }
    _split = std::move(series);
    describe();
    update();
}

void TagRatePlot::describe() {
    // The last whole second: the current one is still filling.
    constexpr int last = TagTally::kPlotSeconds - 2;
    QString description;
    if (_split.empty()) {
        description = QStringLiteral("%1 reads/s, %2 new tags/s")
                          .arg(_samples[last].reads)
                          .arg(_samples[last].newTags);
    } else {
        QStringList parts;
        for (const PlotSeries& s : _split) {
            parts.append(QStringLiteral("%1: %2 reads/s").arg(s.label).arg(s.reads[last]));
        }
        description = parts.join(QStringLiteral(", "));
    }
    // Setting the description notifies assistive tools, so an unchanged text is not set again.
    if (accessibleDescription() != description) {
        setAccessibleDescription(description);
    }
}

void TagRatePlot::paintEvent(QPaintEvent*) {
    const Theme& theme = themeOf(this);
    const PlotColours colours = plotColours(theme);
    QPainter painter(this);
    painter.fillRect(rect(), colours.background);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const int textHeight = metrics.height();

    std::vector<Line> lines;
    if (_split.empty()) {
        Line reads{QStringLiteral("Reads/s"), colours.reads, {}, true};
        Line fresh{QStringLiteral("New tags/s"), colours.newTags, {}, false};
        for (int k = 0; k < TagTally::kPlotSeconds; ++k) {
            reads.values[std::size_t(k)] = _samples[std::size_t(k)].reads;
            fresh.values[std::size_t(k)] = _samples[std::size_t(k)].newTags;
        }
        lines = {reads, fresh};
    } else {
        for (const PlotSeries& s : _split) {
            // The index is held to 0 to 8, so plotSeries must have nine colours; an index of 12
            // draws in the ninth.
            const auto colour = std::size_t(std::clamp<int>(s.colour, 0, 8));
            lines.push_back({s.label, theme.plotSeries[colour], s.reads, false});
        }
    }

    // The legend flows over as many rows as the width needs; the peak stands
    // at the end of the first.
    qint64 peak = 1;
    // The peak starts at 1, which keeps the division below defined when there were no reads; the
    // lines then lie on the baseline.
    for (const Line& line : lines) {
        peak = std::max(peak, *std::max_element(line.values.begin(), line.values.end()));
    }
    const QString top = QString::number(peak);
    const int right = width() - 8 - metrics.horizontalAdvance(top);
    struct Placed {
        QPoint at;
        const Line* line;
    };
    std::vector<Placed> legend;
    int x = 4;
    int row = 0;
    for (const Line& line : lines) {
        // An entry is a swatch of 8 pixels, a gap of 4, the label and 14 before the next entry.
        // That last gap may pass the limit: a label 50 wide advances x by 76 but needs only 62.
        // The first entry of a row stays there however wide it is, so no row is left empty.
        const int w = 12 + metrics.horizontalAdvance(line.label) + 14;
        const int limit = row == 0 ? right : width() - 4;
        if (x > 4 && x + w - 14 > limit) {
            x = 4;
            ++row;
        }
        // The legend points into `lines`, which must not change from here on.
        legend.push_back({QPoint(x, 2 + row * textHeight), &line});
        x += w;
    }
    const int legendHeight = (row + 1) * textHeight;
    const QRectF area = QRectF(rect()).adjusted(4, legendHeight + 4, -4, -textHeight - 2);

    painter.setPen(theme.onSurface);
    for (const Placed& p : legend) {
        painter.fillRect(QRectF(p.at.x(), p.at.y() + textHeight / 2.0 - 4, 8, 8), p.line->colour);
        painter.drawText(QPoint(p.at.x() + 12, p.at.y() + metrics.ascent()), p.line->label);
    }
    painter.drawText(QPoint(width() - 4 - metrics.horizontalAdvance(top), 2 + metrics.ascent()),
                     top);
    const int baseline = height() - 2 - metrics.descent();
    painter.drawText(QPoint(4, baseline), QStringLiteral("-60 s"));
    const QString now = QStringLiteral("now");
    painter.drawText(QPoint(width() - 4 - metrics.horizontalAdvance(now), baseline), now);
    // Too little room for curves; the legend and the time labels are already painted.
    if (area.height() < 8 || area.width() < 8) {
        return;
    }

    QColor grid = theme.onSurface;
    grid.setAlpha(60);
    painter.setPen(QPen(grid, 1));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.topLeft(), area.topRight());

    // The points span one gap fewer than their number, so the oldest sits on the left edge and the
    // newest on the right.
    const double step = area.width() / (TagTally::kPlotSeconds - 1);
    for (const Line& line : lines) {
        QPainterPath path;
        for (int k = 0; k < TagTally::kPlotSeconds; ++k) {
            const double px = area.left() + k * step;
            // y grows downwards, so the value is taken off the bottom: with a peak of 40 and a
            // height of 50, a value of 10 stands 12.5 pixels above it.
            const double py =
                area.bottom() - area.height() * double(line.values[std::size_t(k)]) / double(peak);
            k == 0 ? path.moveTo(px, py) : path.lineTo(px, py);
        }
        if (line.fill) {
            // A copy is closed along the bottom edge, so the stroke below follows the curve alone
            // and not the sides of the filled shape.
            QPainterPath under = path;
            under.lineTo(area.bottomRight());
            under.lineTo(area.bottomLeft());
            under.closeSubpath();
            QColor shade = line.colour;
            shade.setAlpha(50);
            painter.fillPath(under, shade);
        }
        painter.strokePath(path, QPen(line.colour, 1.6));
    }
}

}  // namespace quillon
