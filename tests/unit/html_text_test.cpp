// The text conversions of the display, on the examples a user meets: what
// counts as HTML, plain text turned into HTML, HTML shown as plain text, and
// the document the browser view loads.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "display/html_text.h"
#include "platform/platform.h"

namespace {

// The prefix that plainToHtml adds to every result, and that buildHtmlDocument adds before plain
// text.
const std::string style = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const std::string head = "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
const std::string bom = "\xEF\xBB\xBF";

// Judging by the cases, text counts as HTML only when it has a "</" whose '>' is at most 19
// characters after the '<'. A bare "<br>" or an unfinished "</" does not count.
TEST(HtmlTextTest, LooksLikeHtml) {
  struct {
    std::string text;
    bool html;
  } cases[] = {
      {"<b>bold</b>", true},
      {"<ul><li>x</li></ul>", true},
      {"</" + std::string(17, 'a') + ">", true},   // '>' 19 characters after the '<'
      {"</" + std::string(18, 'a') + ">", false},  // one further
      {"a </ b", false},
      {"<br>", false},
      {"", false},
      {"text</", false},
      {"x</>", true},
  };
  for (const auto& c : cases) EXPECT_EQ(vek::looksLikeHtml(c.text.c_str()), c.html) << c.text;
}

// Sizes the buffer with htmlCapacityFor and copies the text with its terminator, because
// plainToHtml converts in place.
std::string plainToHtml(const std::string& text) {
  std::vector<char> buffer(vek::htmlCapacityFor(text.size()));
  memcpy(buffer.data(), text.c_str(), text.size() + 1);
  EXPECT_TRUE(vek::plainToHtml(buffer.data(), buffer.size()));
  return buffer.data();
}

// A single CRLF and bare LFs stay. A run of blank lines gives one <br> fewer than its line breaks.
// In a run of blanks the first stays and each further one becomes &nbsp;. Even empty text gets the
// style prefix.
TEST(HtmlTextTest, PlainToHtml) {
  struct {
    std::string text;
    std::string html;
  } cases[] = {
      {"Hello\r\n\r\nWorld", "Hello<br>World"},
      {"a\r\n\r\n\r\nb", "a<br><br>b"},
      {"a\r\nb", "a\r\nb"},
      {"a   b", "a &nbsp;&nbsp;b"},
      {" x", " x"},
      {"  x", " &nbsp;x"},
      {"a\n\nb", "a\n\nb"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(plainToHtml(c.text), style + c.html) << c.text;
}

// "a b" grows to style plus three characters plus the terminator, so style.size() + 4 bytes. One
// byte less fails and leaves the text as it was.
TEST(HtmlTextTest, PlainToHtmlNeedsItsRoom) {
  char text[64] = "a b";
  EXPECT_FALSE(vek::plainToHtml(text, style.size() + 3));
  EXPECT_STREQ(text, "a b");
  EXPECT_TRUE(vek::plainToHtml(text, style.size() + 4));
  EXPECT_EQ(std::string(text), style + "a b");
}

// 1000 blanks become one blank and 999 "&nbsp;" of 6 bytes each. That is style.size() + 5995
// characters, which htmlCapacityFor(1000) must hold.
TEST(HtmlTextTest, EveryBlankOfARunFitsTheCapacityRule) {
  std::string blanks(1000, ' ');
  std::string html = plainToHtml(blanks);
  EXPECT_EQ(html.size(), style.size() + 1 + 999 * 6);
}

// The result is allocated by htmlToPlain and must be given back with platform::release. It is
// never longer than its input.
std::string htmlToPlain(const std::string& text) {
  char* plain = vek::htmlToPlain(text.c_str());
  std::string result = plain;
  vek::platform::release(plain);
  EXPECT_LE(result.size(), text.size()) << text;
  return result;
}

// Closing paragraphs add a blank line, case-insensitively. Style content and complete entities
// vanish, and blanks collapse. In HTML a CRLF reads as a blank, while <br> gives one CRLF. An '&'
// with no ';' nearby stays as text.
TEST(HtmlTextTest, HtmlToPlain) {
  struct {
    std::string html;
    std::string plain;
  } cases[] = {
      {"<p>One</p><p>Two</p>", "One\r\n\r\nTwo\r\n\r\n"},
      {"<P>One</P>", "One\r\n\r\n"},
      {"<style>p { color: red; }</style><b>x &amp; y</b>", "x y"},
      {"<STYLE>p{}</Style>after</b>", "after"},
      {"A<br>B</b>", "A\r\nB"},
      {"line\r\none</b>", "line one"},
      {"\r\nstart</b>", " start"},
      {"a&nosemicolon for a while</b>", "a&nosemicolon for a while"},
      {"<b>unclosed", "unclosed"},
      {"x<style>never closed</b>", "x"},
      // Plain text: line breaks stay, blanks still collapse, tags still go.
      {"line1\r\nline2   end <tag> z", "line1\r\nline2 end z"},
      {"a & b;", "a & b;"},
      {"  lead", " lead"},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlToPlain(c.html), c.plain) << c.html;
}

#ifndef _WIN32
// The size comes back through the pointer. The bytes include the zero padding after the text.
std::string buildDocument(const std::string& text, size_t* size) {
  char* document = vek::buildHtmlDocument(text.c_str(), size);
  std::string bytes(document, *size);
  vek::platform::release(document);
  return bytes;
}

// The size is 6 * 28 + 256. The text's own start tag gives way to "<html>" plus the head, its end
// tag stays, and zeros fill the rest.
TEST(HtmlDocumentTest, HtmlTextKeepsItsOwnEndTag) {
  const std::string text = "<HTML><body>Hi</body></HTML>";
  size_t size = 0;
  std::string document = buildDocument(text, &size);
  EXPECT_EQ(size, 6 * text.size() + 256);
  const std::string expected = bom + "<html>" + head + "<body>Hi</body></HTML>";
  EXPECT_EQ(document.substr(0, expected.size()), expected);
  EXPECT_EQ(document.find_first_not_of('\0', expected.size()), std::string::npos);
}

// Plain text is converted as plainToHtml does and gets "</html>" appended. Here the size is 6 * 2
// + 256 = 268.
TEST(HtmlDocumentTest, PlainTextGetsStyleAndEndTag) {
  size_t size = 0;
  std::string document = buildDocument("Hi", &size);
  EXPECT_EQ(size, 6u * 2 + 256);
  const std::string expected = bom + style + "<html>" + head + "Hi</html>";
  EXPECT_EQ(document.substr(0, expected.size()), expected);
  EXPECT_EQ(document.find_first_not_of('\0', expected.size()), std::string::npos);
}

// Blanks before a start tag are dropped along with the tag.
TEST(HtmlDocumentTest, LeadingBlanksBeforeTheStartTag) {
  size_t size = 0;
  std::string document = buildDocument("  <html><b>x</b></html>", &size);
  const std::string expected = bom + "<html>" + head + "<b>x</b></html>";
  EXPECT_EQ(document.substr(0, expected.size()), expected);
  // Without its own start tag the text keeps its leading blanks.
  document = buildDocument("  <b>x</b>", &size);
  const std::string kept = bom + "<html>" + head + "  <b>x</b></html>";
  EXPECT_EQ(document.substr(0, kept.size()), kept);
}

// The two-byte characters pass through unchanged, while the blank run and the blank line are
// converted.
TEST(HtmlDocumentTest, PlainTextWithBlankRunsAndNonAscii) {
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e  an\r\n\r\nalle";
  size_t size = 0;
  std::string document = buildDocument(text, &size);
  const std::string expected =
      bom + style + "<html>" + head + "Gr\xC3\xBC\xC3\x9F" "e &nbsp;an<br>alle</html>";
  EXPECT_EQ(document.substr(0, expected.size()), expected);
}
#endif

}  // namespace
