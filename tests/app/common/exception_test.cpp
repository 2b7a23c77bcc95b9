/*
 * Compares the text that compactError and toString give for the app's exceptions with fixed
 * strings. A table holds each failure as an exception_ptr, so that different exception types fit
 * in one array, and a single loop checks them all. Exceptions built directly are then read through
 * toString and their accessors.
 */
#include "app/common/exception.h"

#include "app/common/print.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(ExceptionTextTest, EachFailureReadsAsItsText) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString text;
    };
    // The dav rows vary the optional status and response. A response of blanks trims to nothing
    // and so reads like a missing one. The path "/%1" has to come out unchanged, which filling the
    // text by successive arg() calls would break.
    const Case cases[] = {
        {"dav status and trimmed text",
         std::make_exception_ptr(DAVException("PUT", "/a", 500, QStringLiteral("  boom\n"))),
         "WebDAV PUT /a failed: 500 boom"},
        {"dav without response", std::make_exception_ptr(DAVException("PUT", "/a")), "WebDAV PUT /a failed: no response"},
        {"dav status alone", std::make_exception_ptr(DAVException("GET", "/b/c.zip", 206)),
         "WebDAV GET /b/c.zip failed: 206"},
        {"dav blank text counts as none",
         std::make_exception_ptr(DAVException("MKCOL", "/d", std::nullopt, QStringLiteral(" \t\n"))),
         "WebDAV MKCOL /d failed: no response"},
        {"dav text alone, inner spacing kept",
         std::make_exception_ptr(DAVException("DELETE", "/%1", std::nullopt, QStringLiteral("not  found "))),
         "WebDAV DELETE /%1 failed: not  found"},
        {"backup invalid", std::make_exception_ptr(BackupException(BackupFailure::invalid)), "BackupException(invalid)"},
        {"backup newer", std::make_exception_ptr(BackupException(BackupFailure::newerVersion)),
         "BackupException(newerVersion)"},
        {"release file missing", std::make_exception_ptr(ReleaseFileMissingException("setup.deb é")),
         "ReleaseFileMissingException: setup.deb é"},
    };
    for (const Case& c : cases) EXPECT_EQ(compactError(c.error), c.text) << c.name;

    const DAVException dav("PUT", "/a", 500, QStringLiteral("  boom\n"));
    EXPECT_EQ(dav.toString(), QStringLiteral("WebDAV PUT /a failed: 500 boom"));
    EXPECT_EQ(dav.statusCode(), 500);
    EXPECT_EQ(dav.response(), QStringLiteral("  boom\n"));  // kept as it came; only the text trims
    // Pins the enumerator's number, so inserting another one before newerVersion fails here.
    EXPECT_EQ(static_cast<int>(BackupException(BackupFailure::newerVersion).failure()), 1);
    EXPECT_EQ(ReleaseFileMissingException("x").toString(), QStringLiteral("ReleaseFileMissingException: x"));
}

}  // namespace
}  // namespace ov
