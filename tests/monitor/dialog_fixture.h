#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "monitor/dialog_route.h"

// A shown window for dialogs to open over; no route may stay open after a case.
class DialogFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        window.resize(800, 600);
        window.show();
    }
    void TearDown() override {
        EXPECT_EQ(km::DialogRoute::top(), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The objects a case leaves end their waiting coroutines (a greeting of a link that was
        // reconnecting, say) by resuming them from the loop: let them end before the next case.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Lets the loop deliver the dialog's completion; true once the task has finished.
    template <typename T>
    static bool settled(QCoro::Task<T>& task) {
        for (int i = 0; i < 5 && !task.isReady(); ++i) QCoreApplication::processEvents();
        return task.isReady();
    }

    static void clickOutside(km::DialogRoute* route) {
        QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(3, 3));
    }

    QWidget window;
};
