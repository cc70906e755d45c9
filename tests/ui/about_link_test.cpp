// The home-page link: its text after the two removal passes, and the URL a
// click hands to the opener.

#include "tests/ui/about_support.h"

namespace {

using about_test::AboutFixture;
using about_test::grid_row;
using ui_test::cget;
using ui_test::pump;

using AboutLink = AboutFixture;

// A value for SORVELLA_HOME_URL and the link text that the About window must show for it.
struct LinkCase {
  std::string setting;
  std::string shown;
};

TEST_F(AboutLink, ShowsTheSettingWithoutItsPrefixes) {
  const std::vector<LinkCase> cases = {
      {"https://example.com/mv/index.html", "example.com/mv/index.html"},
      {"http://example.com/", "example.com/"},
      {"www.example.com/关于", "www.example.com/关于"},
      {"HTTPS://EXAMPLE.COM/", "HTTPS://EXAMPLE.COM/"},
      {"Https://example.com/", "Https://example.com/"},
      {"https://example.com/go?to=https://b.org/&x=http://c.org/",
       "example.com/go?to=b.org/&x=c.org/"},
      {"https://", ""},
      {"http://", ""},
      {"https://http://", ""},
      {"https://https://x", "x"},
      // the second pass removes an "http://" that the first pass formed
      {"hthttps://tp://x", "x"},
      // an occurrence formed by its own pass stays
      {"hthttp://tp://x", "http://x"},
      {"hthttps://tps://x", "https://x"},
      {"https:/x http:// y", "https:/x  y"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.setting);
    about_test::set_env("SORVELLA_HOME_URL", c.setting);
    const std::string about = open_about();
    ASSERT_FALSE(about.empty());
    const std::string link = grid_row(about, 4);
    ASSERT_FALSE(link.empty());
    EXPECT_EQ(cget(link, "-text"), c.shown);
    // An open About window holds the grab, so the main window's label would not answer the next
    // round's click.
    tk::call({"destroy", about});
    pump();
  }
}

TEST_F(AboutLink, ClickHandsTheWholeUrlToTheOpener) {
  const about_test::FakeOpener opener;
  const std::string url = "https://example.com/a?next=http://b/;touch /tmp/pwned$(id)&q='x'";
  about_test::set_env("SORVELLA_HOME_URL", url);
  const std::string about = open_about();
  ASSERT_FALSE(about.empty());
  about_test::click(grid_row(about, 4));
  EXPECT_EQ(opener.argv(), std::vector<std::string>{url});
  EXPECT_EQ(tk::call({"winfo", "exists", about}), "1");
  EXPECT_EQ(about_test::grab_holder(), about);
}

TEST_F(AboutLink, SettingIsReadAtEachOpening) {
  about_test::set_env("SORVELLA_HOME_URL", "https://one.example/");
  const std::string first = open_about();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(cget(grid_row(first, 4), "-text"), "one.example/");
  tk::call({"destroy", first});
  about_test::set_env("SORVELLA_HOME_URL", "");
  const std::string second = open_about();
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(grid_row(second, 4), "");
}

}  // namespace
