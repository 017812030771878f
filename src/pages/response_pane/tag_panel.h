#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class QVBoxLayout;
class QTimer;

namespace quillon {

class Registry;
class TagPlotSettingsNotifier;
class TagRatePlot;
class TagSettingsNotifier;
class TagTableModel;
class TagTallyNotifier;

// The tag panel below the response views: the field "Tag pattern" (error
// style while the text does not compile, and a line below it saying why,
// also its accessible description), "Clear tags", "Export tags", the
// summary "N tags, M reads" beside the choice "Plot by" of a field whose
// values split the plot's reads (then the summary gives the reads of each
// value too), the plot of the last minute and the sortable table of tags,
// a column per field, whose selected rows copy as tab-separated text. It only
// shows TagTallyNotifier; while shown it refreshes four times a second.
// In a short panel the plot gives way first (while the table has fewer than
// kRowsBeforePlot rows), then the table, then the summary; the pattern row always shows and nothing
// scrolls out of sight downwards. Event loop thread.
class TagPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 250;
    // Rows the table shows before the plot takes a share of the height.
    static constexpr int kRowsBeforePlot = 5;

    explicit TagPanel(Registry& registry, QWidget* parent = nullptr);

    QLineEdit* patternField() const { return _pattern; }
    // Its accessible name is the summary on one line; the text shown breaks
    // where the panel is too narrow for it.
    QLabel* summary() const { return _summary; }
    // Why the pattern typed is not in force; hidden while it is.
    QLabel* patternError() const { return _patternError; }
    TagRatePlot* plot() const { return _plot; }
    QTableView* table() const { return _table; }
    TagTableModel* model() const { return _model; }
    QPushButton* clearButton() const { return _clear; }
    QPushButton* exportButton() const { return _export; }
    // "Plot by": "Not split", then the pattern's fields.
    QComboBox* splitChoice() const { return _split; }

    // The text typed last did not compile, or a match gave up on a line.
    bool showsPatternError() const { return _error; }
    // The selected rows, top to bottom: cells separated by tabs, a line each.
    QString selectedRowsText() const;
    void copySelection();

    // "N tags, M reads".
    static QString summaryText(qsizetype tags, qint64 reads);
    // The field that splits the plot now: the stored choice when the pattern
    // has that field, else -1.
    int splitField() const;

    // The least height at which everything but the plot shows.
    int minimumExtent() const { return _minimumExtent; }
    // The least useful height: the pattern row (and why it is not in force).
    int leastExtent() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void updateSummary();
    void updateError();
    void applyStyle();
    void fitColumns();
    void fitHeight();
    void fillSplitChoice();
    void updateSplit();
    void sizeFieldColumns();
    QString splitSummary(int field) const;
    int summaryWidth() const;

    Registry& _registry;
    TagTallyNotifier* _tags;
    QScrollArea* _scroll;
    QVBoxLayout* _column = nullptr;
    QLineEdit* _pattern;
    QPushButton* _clear;
    QPushButton* _export;
    QLabel* _patternError;
    QLabel* _summary;
    QWidget* _summaryRow;
    QComboBox* _split;
    QLabel* _splitLabel;
    TagPlotSettingsNotifier* _plotSettings;
    TagRatePlot* _plot;
    QTableView* _table;
    TagTableModel* _model;
    QTimer* _timer;
    bool _error = false;
    int _minTagWidth = 0;  // a 96-bit EPC in full
    int _minimumExtent = 0;
    int _extentWithPlot = 0;
};

}  // namespace quillon
