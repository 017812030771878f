#pragma once

#include "core/logging_notifier.h"
#include "core/snack_bar_state_notifier.h"
#include "support/recording_host.h"
#include "support/ui_fixture.h"
#include "widgets/orvanta_app.h"
#include "widgets/scaffold_dialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <spdlog/sinks/ostream_sink.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

namespace quillon::test {

// A shown frame in a temporary home, its messages recorded and its log
// copied into a string, with helpers to put a dialog's content up in the
// frame's in-window dialog.
class DialogFixture : public ::testing::Test {
protected:
    DialogFixture() : frame(ui.showFrame()) {
        registry().read(snackBarProvider)->value()->host = &messages;
        _sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
        appLogger(registry())->sinks().push_back(_sink);
    }
    ~DialogFixture() override {
        auto& sinks = appLogger(registry())->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), _sink), sinks.end());
        registry().read(snackBarProvider)->value()->host = nullptr;
    }

    std::string logText() {
        appLogger(registry())->flush();
        return log.str();
    }

    Registry& registry() { return *ui.registry; }
    QString appDir() const { return ui.platform.documents->appDir(); }
    QWidget* home() { return frame.home(); }

    // Shows `content` in a dialog over the frame without waiting for it.
    template <class Content>
    Content* openContent(Content* content) {
        auto* dialog = new ScaffoldDialog(home(), content);
        dialog->open();
        return content;
    }
    OverlayDialog* openDialog() { return OverlayDialog::top(home()); }

    // Runs `show` (which waits for its dialog to close); `steps` run once the
    // dialog is up and must close it. A dialog they leave open fails the test
    // and is closed, so nothing hangs.
    void runDialog(const std::function<void()>& show,
                   const std::function<void(OverlayDialog*)>& steps) {
        bool ran = false;
        QTimer::singleShot(0, &frame, [&] {
            ASSERT_TRUE(waitUntil([&] { return openDialog() != nullptr; }));
            ran = true;
            steps(openDialog());
            if (OverlayDialog* still = openDialog()) {
                ADD_FAILURE() << "the steps left the dialog open";
                still->closeDialog();
            }
        });
        show();
        EXPECT_TRUE(ran);
    }

    // The label of a row and the control it names.
    template <class Control = QWidget>
    Control* controlOf(QWidget* content, const QString& labelText) {
        for (QLabel* label : content->findChildren<QLabel*>()) {
            if (label->text() == labelText) {
                return qobject_cast<Control*>(label->buddy());
            }
        }
        return nullptr;
    }

    static QStringList itemsOf(const QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) {
            items.append(box->itemText(i));
        }
        return items;
    }

    // Picks the entry `text` of a drop-down as the user does: opens its list,
    // moves to the entry and presses Enter.
    static void choose(QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->showPopup();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
        list->setCurrentIndex(list->model()->index(index, 0));
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !list->isVisible(); }));
    }

    UiFixture ui;
    OrvantaApp& frame;
    RecordingHost messages;
    std::ostringstream log;

private:
    std::shared_ptr<spdlog::sinks::sink> _sink;
};

}  // namespace quillon::test
