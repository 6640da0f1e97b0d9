#pragma once

#include "XSession.h"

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

    XSession x;
};
