#pragma once

#include "XSession.h"

#include <QStringList>
#include <gtest/gtest.h>

// A test on a display of its own: the session starts before the test, and launch() starts vexil on it.
class DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const QString error = x.start();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    void launch() {
        const QString error = x.launch();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString() << "\n" << x.vexilOutput().toStdString();
    }

    // A sheet of 20,000 short lines, a sum after every three.
    static QString bigSheet() {
        QStringList lines;
        for (int i = 0; i < 20000; ++i)
            lines << (i % 4 == 3 ? QStringLiteral("sum") : QString::number(i % 97) + QStringLiteral(" + 1"));
        return lines.join(u'\n');
    }

    XSession x;
};
