#include "pages/response_pane/tag_rate_plot.h"

#include "widgets/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillon {

PlotColours plotColours(const Theme& theme) {
    if (theme.dark) {
        return {theme.card, QColor(0xFF64B5F6), QColor(0xFFF59E0B)};
    }
    return {theme.card, QColor(0xFF1565C0), QColor(0xFFB45309)};
}

TagRatePlot::TagRatePlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tagRatePlot"));
    setAccessibleName(QStringLiteral("Read rate"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setSamples(_samples);
}

void TagRatePlot::setSamples(const std::array<TagSecond, TagTally::kPlotSeconds>& samples) {
    const bool same = std::equal(samples.begin(), samples.end(), _samples.begin(),
                                 [](const TagSecond& a, const TagSecond& b) {
                                     return a.reads == b.reads && a.newTags == b.newTags;
                                 });
    _samples = samples;
    // The last whole second: the current one is still filling.
    const TagSecond& last = _samples[TagTally::kPlotSeconds - 2];
    const QString description =
        QStringLiteral("%1 reads/s, %2 new tags/s").arg(last.reads).arg(last.newTags);
    if (accessibleDescription() != description) {
        setAccessibleDescription(description);
    }
    if (!same) {
        update();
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
    const QRectF area = QRectF(rect()).adjusted(4, textHeight + 4, -4, -textHeight - 2);
    if (area.height() < 8 || area.width() < 8) {
        return;
    }
    qint64 peak = 1;
    for (const TagSecond& s : _samples) {
        peak = std::max({peak, s.reads, s.newTags});
    }

    QColor grid = theme.onSurface;
    grid.setAlpha(60);
    painter.setPen(QPen(grid, 1));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.topLeft(), area.topRight());

    const QColor readsColour = colours.reads;
    const QColor newColour = colours.newTags;
    const double step = area.width() / (TagTally::kPlotSeconds - 1);
    const auto series = [&](auto value, const QColor& colour, bool fill) {
        QPainterPath line;
        for (int k = 0; k < TagTally::kPlotSeconds; ++k) {
            const double x = area.left() + k * step;
            const double y = area.bottom() - area.height() * double(value(_samples[k])) / peak;
            k == 0 ? line.moveTo(x, y) : line.lineTo(x, y);
        }
        if (fill) {
            QPainterPath under = line;
            under.lineTo(area.bottomRight());
            under.lineTo(area.bottomLeft());
            under.closeSubpath();
            QColor shade = colour;
            shade.setAlpha(50);
            painter.fillPath(under, shade);
        }
        painter.strokePath(line, QPen(colour, 1.6));
    };
    series([](const TagSecond& s) { return s.reads; }, readsColour, true);
    series([](const TagSecond& s) { return s.newTags; }, newColour, false);

    // Legend above, the time axis below.
    painter.setPen(theme.onSurface);
    int x = 4;
    for (const auto& [colour, label] : {std::pair{readsColour, QStringLiteral("Reads/s")},
                                        std::pair{newColour, QStringLiteral("New tags/s")}}) {
        painter.fillRect(QRectF(x, 4 + textHeight / 2.0 - 4, 8, 8), colour);
        x += 12;
        painter.drawText(QPoint(x, 2 + metrics.ascent()), label);
        x += metrics.horizontalAdvance(label) + 14;
    }
    const QString top = QString::number(peak);
    painter.drawText(QPoint(width() - 4 - metrics.horizontalAdvance(top), 2 + metrics.ascent()),
                     top);
    const int baseline = height() - 2 - metrics.descent();
    painter.drawText(QPoint(4, baseline), QStringLiteral("-60 s"));
    const QString now = QStringLiteral("now");
    painter.drawText(QPoint(width() - 4 - metrics.horizontalAdvance(now), baseline), now);
}

}  // namespace quillon
