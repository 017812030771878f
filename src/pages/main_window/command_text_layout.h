#pragma once

#include <QPlainTextDocumentLayout>

namespace quillon {

// The plain text layout with a line height of `lineHeightFactor` times the
// font's: each line gets the extra room split above and below it. The plain
// layout itself keeps its per-block, on-demand work, which a long command file
// needs. Event loop thread.
class CommandTextLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    static constexpr qreal lineHeightFactor = 1.3;

    explicit CommandTextLayout(QTextDocument* document);

    QRectF blockBoundingRect(const QTextBlock& block) const override;
};

}  // namespace quillon
