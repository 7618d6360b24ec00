// The gtk backend's tests link it in and choose it themselves; without a
// display they fail at once rather than passing on another backend.
#include <gtest/gtest.h>

#include <cstdio>

#include "kit/gtk/gtk_backend.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string why;
    if (!kit::SelectBackend(kit::BackendEntry{"gtk", kit::gtk::CreateBackend}, &why)) {
        std::fprintf(stderr, "test_gtk: the gtk backend cannot run here: %s\n", why.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
