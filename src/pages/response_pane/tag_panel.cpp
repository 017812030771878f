#include "pages/response_pane/tag_panel.h"

#include "core/detached_task.h"
#include "core/registry.h"
#include "model/resp_collection.h"
#include "pages/response_pane/tag_rate_plot.h"
#include "pages/response_pane/tag_table_model.h"
#include "provider/tag_plot_settings_notifier.h"
#include "provider/tag_tally_notifier.h"
#include "widgets/theme.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {

TagPanel::TagPanel(Registry& registry, QWidget* parent)
    : QWidget(parent),
      _registry(registry),
      _tags(registry.read(tagTallyProvider)),
      _scroll(new QScrollArea(this)),
      _pattern(new QLineEdit),
      _clear(new QPushButton(QStringLiteral("Clear tags"))),
      _export(new QPushButton(QStringLiteral("Export tags"))),
      _patternError(new QLabel),
      _summary(new QLabel),
      _summaryRow(new QWidget),
      _split(new QComboBox),
      _splitLabel(new QLabel(QStringLiteral("Plot by:"))),
      _plotSettings(registry.read(tagPlotSettingsProvider)),
      _plot(new TagRatePlot),
      _table(new QTableView),
      _model(new TagTableModel(_tags, this)),
      _timer(new QTimer(this)) {
    setObjectName(QStringLiteral("tagPanel"));

    _pattern->setObjectName(QStringLiteral("tagPattern"));
    _pattern->setPlaceholderText(QStringLiteral("Tag pattern"));
    _pattern->setAccessibleName(QStringLiteral("Tag pattern"));
    _pattern->setText(_tags->tally().pattern());
    _clear->setObjectName(QStringLiteral("clearTags"));
    _clear->setAccessibleName(QStringLiteral("Clear tags"));
    _export->setObjectName(QStringLiteral("exportTags"));
    _export->setAccessibleName(QStringLiteral("Export tags"));
    _summary->setObjectName(QStringLiteral("tagSummary"));
    _summary->setTextFormat(Qt::PlainText);
    _split->setObjectName(QStringLiteral("tagSplitChoice"));
    _split->setAccessibleName(QStringLiteral("Plot by"));
    _split->setToolTip(QStringLiteral("Split the plot's reads by the values of a field"));
    _split->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _split->installEventFilter(this);
    _patternError->setObjectName(QStringLiteral("tagPatternError"));
    _patternError->setWordWrap(true);
    _patternError->setTextFormat(Qt::PlainText);
    _patternError->hide();

    _table->setObjectName(QStringLiteral("tagTable"));
    _table->setAccessibleName(QStringLiteral("Tags"));
    _table->setModel(_model);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setWordWrap(false);
    _table->setTabKeyNavigation(false);  // Tab leaves the table, as everywhere else
    _table->verticalHeader()->hide();
    // Fixed row heights: a million rows are never measured.
    _table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _table->verticalHeader()->setDefaultSectionSize(_table->fontMetrics().height() + 6);
    // The tag takes the spare width, and never less than a 96-bit EPC: in a
    // narrow window the other columns scroll into view instead. They fit
    // their usual texts.
    QHeaderView* header = _table->horizontalHeader();
    header->setStretchLastSection(false);
    _minTagWidth = _table->fontMetrics().horizontalAdvance(QString(24, QLatin1Char('0'))) + 16;
    header->resizeSection(TagTableModel::tagColumn, _minTagWidth);
    const int timeWidth =
        _table->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 24;
    const int numberWidth = _table->fontMetrics().horizontalAdvance(QStringLiteral("Reads/s  000"));
    header->resizeSection(TagTableModel::countColumn, numberWidth);
    header->resizeSection(TagTableModel::firstSeenColumn, timeWidth);
    header->resizeSection(TagTableModel::lastSeenColumn, timeWidth);
    header->resizeSection(TagTableModel::rateColumn, numberWidth);
    header->setSortIndicator(_model->sortColumn(), _model->sortOrder());
    _table->setSortingEnabled(true);
    // The header and one row: below that the table gives way altogether.
    _table->setMinimumHeight(_table->horizontalHeader()->sizeHint().height() +
                             _table->verticalHeader()->defaultSectionSize() +
                             2 * _table->frameWidth());
    _table->viewport()->installEventFilter(this);
    auto* copy = new QAction(QStringLiteral("Copy"), _table);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TagPanel::copySelection);
    _table->addAction(copy);
    _table->setContextMenuPolicy(Qt::ActionsContextMenu);

    // The pattern and the buttons in one row, then the summary, plot and table.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("tagPanelContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(_pattern, 1);
    row->addWidget(_clear);
    row->addWidget(_export);
    // As tall as the field: the row stays one line high in a small window.
    for (QPushButton* button : {_clear, _export}) {
        button->setFixedHeight(std::max(_pattern->sizeHint().height(), 26));
    }
    column->addLayout(row);
    column->addWidget(_patternError);
    auto* summaryRow = new QHBoxLayout(_summaryRow);
    summaryRow->setContentsMargins(0, 0, 0, 0);
    summaryRow->setSpacing(6);
    _splitLabel->setBuddy(_split);
    summaryRow->addWidget(_summary, 1);
    summaryRow->addWidget(_splitLabel);
    summaryRow->addWidget(_split);
    column->addWidget(_summaryRow);
    column->addWidget(_plot);
    column->addWidget(_table, 1);
    _column = column;
    content->setMinimumHeight(0);

    // Nothing scrolls out of sight downwards: in a short panel the plot gives
    // way first, then the table, then the summary (fitHeight); only a panel
    // narrower than the pattern row scrolls sideways.
    _scroll->setWidget(content);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setFocusPolicy(Qt::NoFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_scroll);

    setTabOrder(_pattern, _clear);
    setTabOrder(_clear, _export);
    setTabOrder(_export, _split);
    setTabOrder(_split, _table);

    connect(_pattern, &QLineEdit::textEdited, this, [this](const QString& text) {
        _tags->setPattern(text);
        updateError();
    });
    connect(_clear, &QPushButton::clicked, _tags, &TagTallyNotifier::clearTags);
    connect(_export, &QPushButton::clicked, this,
            [this] { startDetached(_registry, _tags->exportTags(), "Exporting tags"); });
    connect(_tags, &TagTallyNotifier::tallyReset, this, [this] {
        // The model has taken in the new fields and perhaps another sort column.
        _table->horizontalHeader()->setSortIndicator(_model->sortColumn(), _model->sortOrder());
        sizeFieldColumns();
        fillSplitChoice();
        updateSplit();
        updateSummary();
        updateError();
    });
    connect(_split, &QComboBox::activated, this, [this](int index) {
        _plotSettings->setSplitField(_split->itemData(index).toString());
    });
    connect(_plotSettings, &Notifier::changed, this, [this] {
        fillSplitChoice();
        updateSplit();
        updateSummary();
    });
    _timer->setInterval(kRefreshMs);
    connect(_timer, &QTimer::timeout, this, &TagPanel::refresh);
    applyStyle();
    sizeFieldColumns();
    fillSplitChoice();
    updateSummary();
}

QString TagPanel::summaryText(qsizetype tags, qint64 reads) {
    return QStringLiteral("%1 tags, %2 reads").arg(tags).arg(reads);
}

int TagPanel::splitField() const {
    const QString& name = _plotSettings->settings().splitField;
    return name.isEmpty() ? -1 : int(_tags->tally().fields().names().indexOf(name));
}

// "Not split" and the pattern's fields, the stored choice selected; a stored
// field the pattern lacks stays stored, for a pattern that has it again.
void TagPanel::fillSplitChoice() {
    const QStringList& names = _tags->tally().fields().names();
    QStringList shown;
    for (int i = 1; i < _split->count(); ++i) {
        shown.append(_split->itemData(i).toString());
    }
    if (_split->count() == 0 || shown != names) {
        _split->clear();
        _split->addItem(QStringLiteral("Not split"), QString());
        for (const QString& name : names) {
            _split->addItem(name, name);
        }
    }
    _split->setCurrentIndex(splitField() + 1);
    _split->setEnabled(!names.isEmpty());
}

namespace {

// The values of a split in the order a person reads them: numbers by value,
// then texts; "other" last.
std::vector<int> splitOrder(const TagFieldStore& fields, int field) {
    std::vector<int> order;
    for (int slot = 0; slot < fields.splitValueCount(field); ++slot) {
        order.push_back(slot);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QByteArrayView va = fields.splitValue(field, a);
        const QByteArrayView vb = fields.splitValue(field, b);
        const std::optional<double> na = fieldNumber(va);
        const std::optional<double> nb = fieldNumber(vb);
        if (na && nb) {
            return *na < *nb;
        }
        if (na || nb) {
            return na.has_value();
        }
        return va < vb;
    });
    if (fields.splitReads(field, TagFieldStore::kOther) > 0) {
        order.push_back(TagFieldStore::kOther);
    }
    return order;
}

QString splitLabel(const TagFieldStore& fields, int field, int slot) {
    if (slot == TagFieldStore::kOther) {
        return QStringLiteral("other");
    }
    return fields.names()[field] + QLatin1Char(' ') +
           QString::fromLatin1(fields.splitValue(field, slot));
}

}  // namespace

// "ant 1: 812, ant 2: 640, other: 3".
QString TagPanel::splitSummary(int field) const {
    const TagFieldStore& fields = _tags->tally().fields();
    QStringList parts;
    for (const int slot : splitOrder(fields, field)) {
        parts.append(QStringLiteral("%1: %2")
                         .arg(splitLabel(fields, field, slot))
                         .arg(fields.splitReads(field, slot)));
    }
    return parts.join(QStringLiteral(", "));
}

void TagPanel::updateSplit() {
    const int field = splitField();
    std::vector<PlotSeries> series;
    if (field >= 0) {
        const TagFieldStore& fields = _tags->tally().fields();
        const qint64 now = secondOf(currentTimestampUs());
        for (const int slot : splitOrder(fields, field)) {
            PlotSeries s;
            s.label = splitLabel(fields, field, slot);
            s.colour = slot;
            s.reads = fields.splitPlot(field, slot, now);
            series.push_back(std::move(s));
        }
    }
    _plot->setSplit(std::move(series));
}

void TagPanel::sizeFieldColumns() {
    QHeaderView* header = _table->horizontalHeader();
    const QFontMetrics metrics = _table->fontMetrics();
    const int figures = metrics.horizontalAdvance(QStringLiteral("-00 (-00...-00)")) + 16;
    for (int c = TagTableModel::kFixedColumns; c < _model->columnCount(); ++c) {
        const QString name = _model->headerData(c, Qt::Horizontal).toString();
        header->resizeSection(c, std::max(figures, metrics.horizontalAdvance(name) + 32));
        // Shown beside the count, in pattern order, where a window of usual
        // width has room for them; the times follow.
        const int to = TagTableModel::countColumn + 1 + (c - TagTableModel::kFixedColumns);
        if (header->visualIndex(c) != to) {
            header->moveSection(header->visualIndex(c), to);
        }
    }
    fitColumns();
}

int TagPanel::summaryWidth() const {
    return std::max(60,
                    width() - _splitLabel->sizeHint().width() - _split->sizeHint().width() - 12);
}

// Reads per value make the summary long: it breaks after a comma where the
// width the choice leaves it ends. Broken here, not by the label: a label
// that wraps itself makes the panel's column height-for-width, and the
// scroll area then gives it its preferred height instead of the panel's.
void TagPanel::updateSummary() {
    QString text = summaryText(_tags->tally().tagCount(), _tags->tally().readCount());
    QStringList words{text};
    if (const int field = splitField(); field >= 0) {
        const QString values = splitSummary(field);
        if (!values.isEmpty()) {
            text += QStringLiteral("; ") + values;
            words.back() += QLatin1Char(';');
            words += values.split(QStringLiteral(", "));
            for (qsizetype i = 1; i + 1 < words.size(); ++i) {
                words[i] += QLatin1Char(',');
            }
        }
    }
    const QFontMetrics metrics = _summary->fontMetrics();
    const int room = summaryWidth();
    QString shown = words.front();
    int line = metrics.horizontalAdvance(shown);
    for (qsizetype i = 1; i < words.size(); ++i) {
        const int w = metrics.horizontalAdvance(QLatin1Char(' ') + words[i]);
        if (line + w > room) {
            shown += QLatin1Char('\n') + words[i];
            line = metrics.horizontalAdvance(words[i]);
        } else {
            shown += QLatin1Char(' ') + words[i];
            line += w;
        }
    }
    if (_summary->accessibleName() != text) {
        _summary->setAccessibleName(text);
    }
    if (_summary->text() != shown) {
        _summary->setText(shown);
        fitHeight();  // it may take another line, or one less
    }
}

void TagPanel::refresh() {
    const qint64 now = currentTimestampUs();
    _model->refresh(now);
    _plot->setSamples(_tags->tally().plot(now));
    updateSplit();
    updateSummary();
    updateError();
}

void TagPanel::updateError() {
    const TagTally& tally = _tags->tally();
    const bool gaveUp = tally.matchGaveUp();
    const bool notInForce = _pattern->text() != tally.pattern();
    // The pattern matches, but its group "tag" never takes part: nothing counts.
    const bool keyless = tally.keyIsNamed() && tally.readCount() == 0 && tally.keylessMatches() > 0;
    const bool error = notInForce || gaveUp || keyless;
    QString why;
    if (notInForce) {
        why = TagTallyNotifier::patternError(_pattern->text());
        if (why.isEmpty()) {
            why = QStringLiteral("Not in force");
        }
    } else if (gaveUp) {
        why = QStringLiteral("Too complex for some lines: they are not counted");
    } else if (keyless) {
        why =
            QStringLiteral("The group tag took part in none of the %1 matches: nothing is counted")
                .arg(tally.keylessMatches());
    }
    if (_patternError->text() != why) {
        // Said in words, for a screen reader as well: the underline's colour alone says little.
        _patternError->setText(why);
        _patternError->setAccessibleName(why);
        _pattern->setAccessibleDescription(why);
        _pattern->setToolTip(why);
        _patternError->setVisible(!why.isEmpty());
        fitHeight();
    }
    if (error != _error) {
        _error = error;
        applyStyle();
    }
}

// The field has the filter's look: an underline, in the error colour while
// the pattern is not in force.
void TagPanel::applyStyle() {
    const Theme& theme = themeOf(this);
    QColor line = theme.onSurface;
    line.setAlpha(110);
    if (_error) {
        line = theme.errorText;
    }
    _pattern->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                           "border-bottom: %1px solid %2; padding: 2px; }")
                                .arg(_error ? 2 : 1)
                                .arg(line.name(QColor::HexArgb)));
}

bool TagPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _table->viewport() && event->type() == QEvent::Resize) {
        fitColumns();
    }
    // Enter opens the choice of field as Space does.
    if (watched == _split && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && _split->isEnabled()) {
            _split->showPopup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TagPanel::fitColumns() {
    QHeaderView* header = _table->horizontalHeader();
    int others = 0;
    for (int c = 0; c < _model->columnCount(); ++c) {
        others += c == TagTableModel::tagColumn ? 0 : header->sectionSize(c);
    }
    const int room = _table->viewport()->width() - others;
    // Measured in the font the table has now: it is built before the frame's
    // font reaches it.
    const QFontMetrics metrics = _table->fontMetrics();
    int digit = 0;
    for (const QChar c : QStringLiteral("0123456789ABCDEF")) {
        digit = std::max(digit, metrics.horizontalAdvance(c));
    }
    _minTagWidth = 24 * digit + 16;
    header->resizeSection(TagTableModel::tagColumn, std::max(_minTagWidth, room));
}

int TagPanel::leastExtent() const {
    const QMargins margins = _column->contentsMargins();
    int extent = margins.top() + margins.bottom() + _clear->height();
    if (!_patternError->text().isEmpty()) {
        extent += _column->spacing() + _patternError->heightForWidth(std::max(width(), 100));
    }
    return extent;
}

void TagPanel::fitHeight() {
    const int spacing = _column->spacing();
    // Each part shows while the height holds it and all before it.
    // The summary row is held to the height these sums give it.
    const int summaryHeight = std::max(_split->sizeHint().height(), _summary->sizeHint().height());
    if (_summaryRow->minimumHeight() != summaryHeight ||
        _summaryRow->maximumHeight() != summaryHeight) {
        _summaryRow->setFixedHeight(summaryHeight);
    }
    const int withSummary = leastExtent() + spacing + summaryHeight;
    const int withTable = withSummary + spacing + _table->minimumHeight();
    // The plot only once the table has room for a few rows beside it.
    const int roomyTable = _table->minimumHeight() +
                           (kRowsBeforePlot - 1) * _table->verticalHeader()->defaultSectionSize();
    const int withPlot =
        withSummary + spacing + roomyTable + spacing + _plot->minimumSizeHint().height();
    _minimumExtent = withTable;
    _extentWithPlot = withPlot;
    const int h = height();
    const std::pair<QWidget*, bool> parts[] = {
        {_summaryRow, h >= withSummary}, {_table, h >= withTable}, {_plot, h >= withPlot}};
    for (const auto& [part, shown] : parts) {
        if (part->isVisibleTo(this) != shown) {
            part->setVisible(shown);
        }
    }
}

void TagPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateSummary();
    fitHeight();
}

void TagPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyStyle();
    }
}

void TagPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
    _timer->start();
}

void TagPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _timer->stop();
}

QString TagPanel::selectedRowsText() const {
    QList<int> rows;
    for (const QModelIndex& index : _table->selectionModel()->selectedRows()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (const int row : rows) {
        QStringList cells;
        // In the order shown.
        const QHeaderView* header = _table->horizontalHeader();
        for (int v = 0; v < header->count(); ++v) {
            cells.append(_model->text(row, header->logicalIndex(v)));
        }
        lines.append(cells.join(QLatin1Char('\t')));
    }
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TagPanel::copySelection() {
    const QString text = selectedRowsText();
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

}  // namespace quillon
