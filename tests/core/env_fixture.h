// Tests that open the environment: the platform logs go to a fresh
// directory, fault rules are cleared, and the environment is closed after
// each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "morva.h"
#include "testing.h"
#include "w6_local/temp_dir.h"

class EnvTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("W6_LOG_DIR", dir_.file("logs").c_str(), 1);
        w6test_reset();
    }
    void TearDown() override
    {
        mv_env_close();
        w6test_reset();
    }

    // Opens with standard-error loggers and no platform part, unless the
    // test gives its own settings.
    void open(const std::string &settings = "log=std;subsystems=")
    {
        ASSERT_EQ(mv_env_open(settings.c_str()), MV_ERR_OK) << settings;
    }

    std::string writeIni(const std::string &text, const std::string &name = "app.ini")
    {
        return dir_.write(name, text);
    }

    TempDir dir_;
};
