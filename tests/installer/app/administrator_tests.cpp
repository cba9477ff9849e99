#include <doctest.h>

#include "installer/engine/administrator.h"
#include "platform/win_handles.h"

TEST_CASE("the administrator test answers for this user and leaves no impersonation behind") {
    // Tests run as an administrator here.
    CHECK(IsAdministrator());
    UniqueHandle token;
    CHECK_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.put()));
    CHECK(GetLastError() == ERROR_NO_TOKEN);
    // A second call finds the thread as the first left it.
    CHECK(IsAdministrator());
}
