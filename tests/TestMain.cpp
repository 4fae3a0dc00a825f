/*
 * Sets up GoogleMock and redirects the log before any test runs.
 */
#include "tests/support/LogWatch.h"

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    RedirectLog();
    return RUN_ALL_TESTS();
}
