/*
 * HostModelFixture.h --
 *
 *	The part shared by the tests of the simulated host: a HostModel whose
 *	log lines are kept, so a test can ask whether the host complained.
 */

#ifndef ORLITH_TESTS_HOSTMODELFIXTURE_H
#define ORLITH_TESTS_HOSTMODELFIXTURE_H

#include "HostModel.h"
#include "host/HostCall.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

class LoggedHostModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.SetLog([this](std::string_view line) { logged.emplace_back(line); });
    }

    /* True when a line of the host's log holds the fragment. */
    bool Logged(std::string_view fragment) const
    {
        for (const std::string &line : logged) {
            if (line.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    HostModel model;
    std::vector<std::string> logged;
};

#endif
