// Stands in for a libxml2 the browser cannot use: it has the library's file
// name and none of its functions.
extern "C" {
__attribute__((visibility("default"))) int ldx_test_fake_libxml2 = 1;
}
