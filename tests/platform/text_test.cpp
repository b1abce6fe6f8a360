// Tests text conversion between Windows-1252, UTF-16 and UTF-8, the BSTR helpers, the message
// box's fallback when there is no display, and the reading of module version notes and module
// handles. main is declared ahead of the includes so that the Modules test can pass its address to
// moduleHandleOf.
int main(int argc, char** argv);
#include <gtest/gtest.h>

#include "pendrel/text.h"

using namespace pendrel::text;

TEST(Text, Windows1252RoundTripsEveryByte) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  // Each of the 255 non-zero bytes must survive both the UTF-16 and the UTF-8 round trip.
  EXPECT_EQ(toAnsi(fromAnsi(all)), all);
  EXPECT_EQ(utf8ToAnsi(ansiToUtf8(all)), all);
}

TEST(Text, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  struct Case {
    std::u16string wide;
    std::string ansi;
  };
  const Case cases[] = {
      {u"\u20AC", "\x80"},         // euro sign lives at 0x80
      {u"\u0152\u0178", "\x8C\x9F"},
      {u"\uFF11", "?"},            // a full-width digit is not a digit
      {u"\u4E2D\u6587", "??"},
      {u"\U0001F600", "?"},        // one character, two code units
      {u"a\xD800" u"b", "a?b"},    // a lone surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(toAnsi(c.wide), c.ansi);
}

TEST(Text, MalformedUtf8BecomesReplacementCharacters) {
  // A sequence cut off at the end of the input becomes one replacement character.
  EXPECT_EQ(fromUtf8("a\xC3"), u"a\uFFFD");
  // Here each byte of the incomplete sequence becomes its own replacement character.
  EXPECT_EQ(fromUtf8("\xE2\x82"), u"\uFFFD\uFFFD");
  // Overlong forms and encoded surrogates are refused byte by byte, giving one replacement per
  // byte.
  EXPECT_EQ(fromUtf8("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong NUL
  EXPECT_EQ(fromUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(fromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(toUtf8(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");
}

TEST(Text, BstrCarriesItsLengthAndEmbeddedNuls) {
  BSTR b = allocBstr(std::u16string(u"a\0b", 3));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  // The byte length is twice the unit count, since each unit is two bytes.
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(view(b), std::u16string_view(u"a\0b", 3));
  // A terminating zero follows the counted data.
  EXPECT_EQ(b[3], 0);
  SysFreeString(b);
  // A null BSTR reads as empty.
  EXPECT_EQ(view(nullptr), u"");
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

#include "pendrel/message_box.h"

TEST(MessageBox, WithoutADisplayItGoesToStandardErrorAndTheDefaultAnswers) {
  // Clearing these variables makes displayAvailable report false.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  ASSERT_FALSE(pendrel::ui::displayAvailable());
  ::testing::internal::CaptureStderr();
  auto answer = pendrel::ui::messageBox(0, "DAX Error", "Something failed.", pendrel::ui::Icon::Stop,
                                        pendrel::ui::Buttons::Ok, true);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, pendrel::ui::Answer::Ok);
  // The title and text are joined with ": " and end with a newline.
  EXPECT_EQ(err, "DAX Error: Something failed.\n");
  ::testing::internal::CaptureStderr();
  // With no display the yes/no question is answered Yes.
  EXPECT_EQ(pendrel::ui::messageBox(0, "Q", "Go on?", pendrel::ui::Icon::Question, pendrel::ui::Buttons::YesNo, false),
            pendrel::ui::Answer::Yes);
  ::testing::internal::GetCapturedStderr();
}

#include "pendrel/modules.h"

TEST(Modules, VersionNotesAndHandles) {
  auto note = pendrel::readVersionNote(PENDREL_MODULE_PATH);
  EXPECT_EQ(note["ProductName"], "Pendrel02") << "the library stamps itself";
  EXPECT_EQ(note["OleSelfRegister"], "1");
  EXPECT_EQ(note["FileVersion"].rfind("1.0.", 0), 0u);
  // A file that is not ELF, or that does not exist, gives an empty note.
  EXPECT_TRUE(pendrel::readVersionNote("/etc/hostname").empty()) << "not an ELF file";
  EXPECT_TRUE(pendrel::readVersionNote("/no/such/file").empty());
  // A null name gives handle 0, and a module that is not loaded gives 0xFFFFFFFF.
  EXPECT_EQ(PendrelGetModuleHandle(nullptr), 0u);
  EXPECT_EQ(PendrelGetModuleHandle(PENDREL_MODULE_PATH), 0xFFFFFFFFu) << "not loaded in this process";
  EXPECT_EQ(pendrel::moduleHandleOf(reinterpret_cast<const void*>(&main)), 0u) << "the host program is 0";
  // Handle 0 maps back to the host program's own file.
  auto self = pendrel::moduleFileName(0);
  ASSERT_TRUE(self);
  EXPECT_NE(self->find("platform_tests"), std::string::npos);
}
