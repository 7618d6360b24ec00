#pragma once
// A test's own scratch folder (made fresh, removed after), with the drafts
// folder the program would use inside it.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace ldxtest {

class CTempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "ldx-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        folder = (root / "state" / "lendrix").string();
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    std::filesystem::path root;
    std::string folder;  // the drafts folder under root (not made)
};

}  // namespace ldxtest
