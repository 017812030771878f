#pragma once

#include "core/registry.h"
#include "widgets/theme.h"
#include "pages/response_pane/terminal_window.h"
#include "provider/comm_settings_notifier.h"
#include "provider/response_data_notifier.h"
#include "provider/terminal_model.h"
#include "provider/view_settings_notifier.h"
#include "support/paint_counter.h"
#include "support/test_env.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace quillon::test {

// A shown terminal view on a registry of its own with terminal emulation on;
// received bytes go through the response holder, as from the device.
class TerminalViewFixture : public ::testing::Test {
protected:
    TerminalViewFixture() {
        registerEuclidFont();
        registry.read(commSettingProvider)->terminalEmulation(true);
        host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new TerminalWindow(registry, host.get());
        layout->addWidget(view);
        host->resize(640, 400);
        host->show();
        waitUntil([&] { return view->isVisible() && model().cols() == view->visibleColumns(); });
    }
    ~TerminalViewFixture() override { host.reset(); }

    TerminalModel& model() { return *registry.read(terminalProvider)->value(); }
    ResponseDataNotifier* responses() { return registry.read(responseDataProvider); }
    void receive(const QByteArray& bytes) { responses()->handleData(bytes); }

    // Waits until the view shows `text` on visible row `row`.
    bool waitShown(int row, const QString& text) {
        return waitUntil([&] { return view->visibleLineText(row) == text; });
    }
    bool waitFlushed() {
        return waitUntil([&] {
            return view->verticalScrollBar()->maximum() == model().scrollbackCount() &&
                   (!view->isFollowing() ||
                    view->verticalScrollBar()->value() == model().scrollbackCount());
        });
    }

    QImage grab() { return view->viewport()->grab().toImage(); }
    // The viewport's pixels as they are on screen (the window's backing
    // store), not a fresh paint of the whole view as grab() makes.
    QImage onScreen() {
        const QPoint at = view->viewport()->mapTo(view->window(), QPoint(0, 0));
        return view->screen()
            ->grabWindow(view->window()->winId(), at.x(), at.y(), view->viewport()->width(),
                         view->viewport()->height())
            .toImage();
    }
    QPoint cellCentre(int row, int col) const {
        return view->cellRect(row, col).center().toPoint();
    }
    QRect cellRect(int row, int col) const { return view->cellRect(row, col).toRect(); }

    TestPlatform platform;
    Registry registry{platform.platform()};
    std::unique_ptr<QWidget> host;
    TerminalWindow* view = nullptr;
};

}  // namespace quillon::test
