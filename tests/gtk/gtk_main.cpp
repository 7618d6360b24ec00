// The gtk backend's tests need a display; without one they fail at once
// rather than passing on another backend.
#include <gtest/gtest.h>

#include <cstdio>

#include "kit/backend.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string why;
    if (!kit::SelectBackend(kit::BackendKind::Gtk, &why)) {
        std::fprintf(stderr, "test_gtk: the gtk backend cannot run here: %s\n", why.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
