#pragma once

#include <QColor>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace quillon {

// Colours the comments of the command language in the command editor. Each
// line is coloured on its own (a comment never runs into the next line), so
// an edit recolours only the lines it touched. GUI thread.
class CommandHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    static constexpr QRgb commentColor = 0xFF007400;

    explicit CommandHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat _commentFormat;
};

}  // namespace quillon
