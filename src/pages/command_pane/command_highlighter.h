#pragma once

#include <QColor>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

namespace quillon {

// Colours the comments of the command language in the command editor, in the
// theme's comment colour. Each line is coloured on its own (a comment never
// runs into the next line), so an edit recolours only the lines it touched.
// GUI thread.
class CommandHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    CommandHighlighter(QTextDocument* document, const QColor& commentColour);

    QColor commentColour() const { return _commentFormat.foreground().color(); }
    // Recolours every comment, when `colour` differs from the one in use.
    void setCommentColour(const QColor& colour);
    // The same for the comments that are sequence steps ("#!").
    void setDirectiveColour(const QColor& colour);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat _commentFormat;
    QTextCharFormat _directiveFormat;
};

}  // namespace quillon
