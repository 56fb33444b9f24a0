#include "ovrin/signin/locale.h"

#include <gtest/gtest.h>

namespace ovrin::signin {
namespace {

TEST(PersianLocale, NamesPersianByItsCodes) {
    for (const char* yes :
         {"fa_IR.UTF-8", "fa-IR", "FA", "fas", "per", "pes", "prs_AF", "fa@latin", "  fa  ",
          "\xE2\x80\x83"
          "fa\t",
          "Fa.utf8"}) {
        EXPECT_TRUE(is_persian_locale(yes)) << yes;
    }
    for (const char* no :
         {"en_US.UTF-8", "far", "f", "", "   ", "C", "ar_IR", "_fa", "f a", "fa\xC2",
          "\xFF"
          "fa"}) {
        EXPECT_FALSE(is_persian_locale(no)) << no;
    }
}

}  // namespace
}  // namespace ovrin::signin
