// The shared XML parse helper: declaration handling, refused constructs and
// the parser's error text.
#include "common/xml_document.h"

#include "common/xml_char_stream.h"

#include <ACEXML/common/Attributes.h>
#include <ACEXML/common/DefaultHandler.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sanitized_build.h"
#include "platform/thread_stacks.h"

namespace {

// Records element names and one attribute value per element.
class RecordingHandler : public ACEXML_DefaultHandler {
 public:
  // Builds one entry per element from qName, adding "=" and the first attribute's value when there
  // is one, so "<b x=\"1\"/>" gives "b=1". Tests compare these entries to see which elements
  // reached the handler and how their attribute values were unescaped.
  void startElement(const ACEXML_Char*, const ACEXML_Char*, const ACEXML_Char* qName,
                    ACEXML_Attributes* atts) override {
    std::string entry = qName;
    if (atts != nullptr && atts->getLength() > 0)
      entry += "=" + std::string(atts->getValue(std::size_t{0}));
    elements.push_back(entry);
  }
  // Logs each system id it is asked for, with "" for null, and returns nullptr so that no entity
  // text is supplied. A test checks that this list stays empty to show that a DOCTYPE's SYSTEM
  // reference is never resolved.
  ACEXML_InputSource* resolveEntity(const ACEXML_Char*, const ACEXML_Char* systemId) override {
    resolved.push_back(systemId != nullptr ? systemId : "");
    return nullptr;
  }
  void warning(ACEXML_SAXParseException&) override {}
  std::vector<std::string> elements;
  std::vector<std::string> resolved;
};

// Opens depth elements, then closes them all: nested(2) is "<e><e></e></e>", which holds two
// elements nested two deep.
std::string nested(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "<e>";
  for (std::size_t i = 0; i < depth; ++i) text += "</e>";
  return text;
}

// Four spellings of one document must give the same two entries: bare, with a declaration, after a
// BOM, and with BOM, declaration and a comment that holds "<c>". The references in b's attribute
// come back unescaped as "\"2&".
TEST(XmlDocumentTest, ParsesWithOrWithoutDeclarationAndBom) {
  for (const std::string& text :
       {std::string("<a x=\"1\"><b x=\"&quot;2&amp;\"/></a>"),
        std::string("<?xml version=\"1.0\"?>\n<a x=\"1\"><b x=\"&quot;2&amp;\"/></a>"),
        std::string("\xEF\xBB\xBF<a x=\"1\"><b x=\"&quot;2&amp;\"/></a>"),
        std::string("\xEF\xBB\xBF<?xml version=\"1.0\"?><a x=\"1\"><!-- <c> --><b "
                    "x=\"&quot;2&amp;\"/></a>")}) {
    RecordingHandler handler;
    std::string error;
    // ASSERT ends the whole test at the first variant that fails, so the element check never runs
    // on a handler from a failed parse.
    ASSERT_TRUE(solvarium::parseXmlDocument(text, handler, "MyXML", &error)) << text << error;
    EXPECT_EQ(handler.elements, (std::vector<std::string>{"a=1", "b=\"2&"}));
  }
}

// Every variant must fail with the not-well-formed prefix and must reach the handler with no
// element at all. So the whole text is checked before any callback fires.
TEST(XmlDocumentTest, BrokenDocumentsAreRefusedWithTheirPlace) {
  // Each of these once crashed ACEXML or made it loop forever; with a BOM,
  // and with a declaration, they are refused the same way.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<a><b></a>", "line 1, column 9): mismatched tag"},
      {"", "line 1, column 1): no element found"},
      {"not xml at all", "line 1, column 1): syntax error"},
      {"<a x=1/>", "line 1, column 6): not well-formed (invalid token)"},
      {"<a><? ?></a>", "line 1, column 6): not well-formed (invalid token)"},
      {"<?\xff?>", "line 1, column 3): not well-formed (invalid token)"},
      {"<a>\n<!--", "line 2, column 1): unclosed token"},
      {"<a><![CDATA[x", "line 1, column 14): unclosed CDATA section"},
      {"<a><?pi x", "line 1, column 4): unclosed token"},
      {"<a><!-- x ---></a>", "line 1, column 13): not well-formed (invalid token)"},
      {"<a>\xc3\x28</a>", "line 1, column 4): not well-formed (invalid token)"},
      {"<a>&e;</a>", "line 1, column 4): undefined entity"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF<a/>", "line 1, column 1): not well-formed (invalid token)"},
  };
  for (const auto& [text, where] : cases) {
    for (const std::string& variant :
         {text, "\xEF\xBB\xBF" + text, "<?xml version=\"1.0\"?>" + text}) {
      RecordingHandler handler;
      std::string error;
      EXPECT_FALSE(solvarium::parseXmlDocument(variant, handler, "MyXML", &error)) << variant;
      // rfind(prefix, 0) can only match at position 0, so comparing its result with 0 tests
      // whether error starts with prefix.
      EXPECT_EQ(error.rfind("XML document is not well-formed (", 0), 0u) << error;
      EXPECT_TRUE(handler.elements.empty()) << variant;
      // The BOM variant is still held to the place given for the bare text, so the reported column
      // does not count the BOM's bytes.
      if (variant.rfind("<?xml", 0) != 0) {  // a given declaration shifts the columns
        EXPECT_NE(error.find(where), std::string::npos) << variant << ": " << error;
      }
    }
  }
  // A well-formed document that ACEXML refuses keeps ACEXML's message.
  RecordingHandler handler;
  std::string error;
  // Version 1.1 passes the helper's own check but the parser refuses it. The error then starts
  // with the exception's name, not with the not-well-formed prefix.
  EXPECT_FALSE(
      solvarium::parseXmlDocument("<?xml version=\"1.1\"?><a/>", handler, "MyXML", &error));
  EXPECT_EQ(error.rfind("ACEXML_SAXParseException: ", 0), 0u) << error;
}

// In the first loop, each text must be refused with a message containing " is refused", before any
// element is reported. In the second loop, texts that look alike must parse to the single element
// "a": CDATA ending in an even run of ']', an empty CDATA section, comments with single dashes,
// and PI targets that start with '_', ':' or an ASCII letter.
TEST(XmlDocumentTest, WellFormedDocumentsThatAcexmlMisreadsAreRefused) {
  // Found by fuzzing: ACEXML reads past a CDATA section ending in an odd
  // number of ']' and grows without end; it crashes on a processing
  // instruction whose target starts with a non-ASCII letter.
  for (const std::string& text :
       {std::string("<a><![CDATA[x]]]></a>"), std::string("<a><![CDATA[]]]></a>"),
        std::string("<a><![CDATA[]\n]]]]]></a>"),
        std::string(
            "<Root><Variables><![CDATA[<Variable>]]]]]]](((]]]]]]]]]]]]]></Variables></Root>"),
        std::string("<a><?\xC3\xA9?></a>"), std::string("<?\xC3\xA9 x?><a/>")}) {
    RecordingHandler handler;
    std::string error;
    EXPECT_FALSE(solvarium::parseXmlDocument(text, handler, "MyXML", &error)) << text;
    EXPECT_NE(error.find(" is refused"), std::string::npos) << error;
    EXPECT_TRUE(handler.elements.empty()) << text;
  }
  for (const std::string& text :
       {std::string("<a><![CDATA[x]]]]></a>"), std::string("<a><![CDATA[]]></a>"),
        std::string("<!----><a><!---x-x--><!----></a><!---->"),
        std::string("<a><?_x ?\?><?:y?><?z?></a>")}) {
    RecordingHandler handler;
    std::string error;
    EXPECT_TRUE(solvarium::parseXmlDocument(text, handler, "MyXML", &error)) << text << error;
    EXPECT_EQ(handler.elements, std::vector<std::string>{"a"});
  }
}

TEST(XmlDocumentTest, DeclarationIsAddedOnceAndOnlyWhenMissing) {
  // A processing instruction named "xml-..." is not a declaration.
  for (const std::string& text :
       {std::string("<?xml-stylesheet href=\"s\"?><a x=\"1\"/>"),
        std::string("\xEF\xBB\xBF<?xml\tversion=\"1.0\"?><a x=\"1\"/>"),
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a x=\"1\"/>")}) {
    RecordingHandler handler;
    std::string error;
    // The "xml-stylesheet" PI does not count as a declaration, so one is still added. A tab after
    // "xml" and a declaration with encoding and standalone both count as given, so none is added
    // to them.
    EXPECT_TRUE(solvarium::parseXmlDocument(text, handler, "MyXML", &error)) << text << error;
    EXPECT_EQ(handler.elements, std::vector<std::string>{"a=1"});
  }
  // A second declaration is an error, whether the first was given or added.
  for (const std::string& text : {std::string("<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>"),
                                  std::string(" <?xml version=\"1.0\"?><a/>")}) {
    // In the second text, the leading space puts the declaration past the start. One is then added
    // in front, and the given one becomes a second declaration.
    RecordingHandler handler;
    std::string error;
    EXPECT_FALSE(solvarium::parseXmlDocument(text, handler, "MyXML", &error)) << text;
    EXPECT_NE(error.find("XML or text declaration not at start of entity"), std::string::npos)
        << error;
  }
}

// DOCTYPE in either case, ENTITY and an embedded NUL are each refused without any callback. The
// empty resolved list shows the file URI was never asked for. The test never creates that file.
TEST(XmlDocumentTest, RefusesDoctypeEntitiesAndNulWithoutParsing) {
  const std::string secret = ::testing::TempDir() + "/xml_document_secret.txt";
  for (const std::string& text :
       {"<!DOCTYPE a SYSTEM \"file://" + secret + "\"><a/>",
        std::string("<?xml version=\"1.0\"?><!doctype a><a/>"),
        std::string("<!ENTITY x \"y\"><a/>"), std::string("<a/>\0<b/>", 9)}) {
    RecordingHandler handler;
    std::string error;
    EXPECT_FALSE(solvarium::parseXmlDocument(text, handler, "MyXML", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(handler.elements.empty());
    EXPECT_TRUE(handler.resolved.empty());
  }
}

TEST(XmlDocumentTest, RefusalNamesTheDeclarationFoundInAnyCase) {
  // A declaration is found in any case, even behind a stray "<!". With both kinds present, the
  // message names the document type declaration. An escaped "&lt;!doctype" is only text, so that
  // document parses.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<a><!<!EnTiTy x \"y\"></a>", "entity declaration"},
      {"<a><!ENTITY x \"y\"><!DocType a></a>", "document type declaration"},
      {"<a>&lt;!doctype</a>", ""}};
  for (const auto& entry : cases) {
    RecordingHandler handler;
    std::string error;
    // The parse must succeed exactly when no declaration name is expected.
    EXPECT_EQ(solvarium::parseXmlDocument(entry.first, handler, "MyXML", &error),
              entry.second.empty())
        << entry.first;
    // find("") returns 0, so for the escaped case this check passes whatever error holds.
    EXPECT_NE(error.find(entry.second), std::string::npos) << error;
  }
}

// The gate's stream reads the declaration, then the caller's text in place.
TEST(XmlDocumentTest, CharStreamJoinsDeclarationAndText) {
  const std::string text = "<a>\xC3\xA9</a>";
  solvarium::XmlCharStream stream("<?x?>", text.data(), text.size(), "id", {});
  ASSERT_TRUE(stream.ok());
  EXPECT_STREQ(stream.getEncoding(), "UTF-8");
  EXPECT_STREQ(stream.getSystemId(), "id");
  // 5 bytes of "<?x?>" plus 9 of text ("<a>", two bytes, "</a>") make 14.
  EXPECT_EQ(stream.available(), 14);
  char got[32] = {};
  // The read crosses the join: 5 declaration bytes and then "<a". got starts zeroed, so it is
  // still a terminated string after 7 bytes.
  EXPECT_EQ(stream.read(got, 7), 7);
  EXPECT_STREQ(got, "<?x?><a");
  EXPECT_EQ(stream.peek(), '>');
  ACEXML_Char ch = 0;
  EXPECT_EQ(stream.get(ch), 0);
  // peek gives the byte as a char widened to int. Where char is signed, 0xC3 reads as a negative
  // number, not 195, hence the double cast.
  EXPECT_EQ(stream.peek(), static_cast<int>(static_cast<char>('\xC3')));
  std::string rest;
  while (stream.get(ch) == 0) rest += ch;
  EXPECT_EQ(rest, "\xC3\xA9</a>");
  EXPECT_EQ(stream.peek(), -1);
  // rewind returns to the first declaration byte, not to the start of the caller's text.
  stream.rewind();
  EXPECT_EQ(stream.get(ch), 0);
  EXPECT_EQ(ch, '<');
  // With an empty declaration, the stream begins directly at the caller's text.
  solvarium::XmlCharStream bare("", text.data(), text.size(), "id", {});
  EXPECT_EQ(bare.peek(), '<');
}

// Exactly kMaxXmlNesting levels parse, while one more is refused with "deeper" and no callbacks.
// 100000 unclosed start tags are refused too, so depth is counted before parsing and ignores
// closing.
TEST(XmlDocumentTest, NestingLimit) {
  RecordingHandler ok;
  std::string error;
  EXPECT_TRUE(solvarium::parseXmlDocument(nested(solvarium::kMaxXmlNesting), ok, "MyXML", &error))
      << error;
  EXPECT_EQ(ok.elements.size(), solvarium::kMaxXmlNesting);

  RecordingHandler deep;
  EXPECT_FALSE(
      solvarium::parseXmlDocument(nested(solvarium::kMaxXmlNesting + 1), deep, "MyXML", &error));
  EXPECT_NE(error.find("deeper"), std::string::npos) << error;
  EXPECT_TRUE(deep.elements.empty());

  // Unclosed start tags count too: a deep, broken document is never parsed.
  RecordingHandler unclosed;
  std::string opens;
  for (int i = 0; i < 100000; ++i) opens += "<e>";
  EXPECT_FALSE(solvarium::parseXmlDocument(opens, unclosed, "MyXML", &error));
  EXPECT_TRUE(unclosed.elements.empty());

  // Self-closing siblings and '>' inside attribute values do not nest.
  std::string siblings = "<a>";
  for (int i = 0; i < 5000; ++i) siblings += "<b x=\"1>2\"/>";
  siblings += "</a>";
  RecordingHandler flat;
  EXPECT_TRUE(solvarium::parseXmlDocument(siblings, flat, "MyXML", &error)) << error;
  // 5000 self-closing b elements plus a make 5001. Depth never passes 2, despite the '>' in each
  // quoted value.
  EXPECT_EQ(flat.elements.size(), 5001u);

  // With no large stack to be had (another thread holds the one there is, and no room for
  // another), a deep document is refused, never parsed on the thread's own stack.
  if (solvarium::platform::kSanitizedBuild) return;  // parsed in place there
  // holder keeps the large stack busy and spins until stage reaches 2. The caller waits for stage
  // 1, then caps the address space before parsing, so no further 8 MiB stack can be mapped.
  const auto refusedWithoutStack = [&] {
    std::atomic<int> stage{0};
    std::thread holder([&] {
      solvarium::platform::runOnLargeStack([&] {
        for (stage = 1; stage != 2;) std::this_thread::yield();
      });
    });
    while (stage != 1) std::this_thread::yield();
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // statm's first field is the process size in pages, taken here as 4096 bytes each. For 10000
    // pages the soft cap is 40960000 + 4194304 = 45154304 bytes, while the hard limit stays
    // unlimited.
    const rlimit tight{static_cast<rlim_t>(pages * 4096 + (4 << 20)), RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &tight);
    const bool parsed =
        solvarium::parseXmlDocument(nested(solvarium::kMaxXmlNesting), ok, "MyXML", &error);
    // Releasing holder before join is required, or join would wait forever on its spinning loop.
    stage = 2;
    holder.join();
    return !parsed && error.find("no stack of 8 MiB") != std::string::npos;
  };
  // The death test runs the lambda in a child process, so the lowered RLIMIT_AS and the held stack
  // never reach this process. _Exit skips destructors and atexit handlers.
  EXPECT_EXIT(std::_Exit(refusedWithoutStack() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(XmlDocumentTest, AttributeLimit) {
  // wide(n) gives b attributes x0 to x(n-1), each valued "1".
  auto wide = [](std::size_t count) {
    std::string text = "<a><b";
    for (std::size_t i = 0; i < count; ++i) text += " x" + std::to_string(i) + "=\"1\"";
    return text + "/></a>";
  };
  RecordingHandler ok;
  std::string error;
  EXPECT_TRUE(solvarium::parseXmlDocument(wide(solvarium::kMaxXmlAttributes), ok, "MyXML", &error))
      << error;
  EXPECT_EQ(ok.elements, (std::vector<std::string>{"a", "b=1"}));

  // Refused before ACEXML, whose work is quadratic in the count.
  for (std::size_t count : {solvarium::kMaxXmlAttributes + 1, std::size_t{20000}}) {
    RecordingHandler many;
    EXPECT_FALSE(solvarium::parseXmlDocument(wide(count), many, "MyXML", &error));
    // The exact text fixes kMaxXmlAttributes at 20. 20000 attributes meet the same check as 21.
    EXPECT_EQ(error, "XML document has an element with more than 20 attributes");
    EXPECT_TRUE(many.elements.empty());
  }

  // Namespace declarations are counted over the whole document.
  std::string declared = "<a xmlns=\"u\">";
  // a's xmlns plus 99 from i = 1..99 make exactly 100. Each b's declaration ends with b, yet all
  // are counted, so the extra one at 286 makes 101 and is refused.
  for (int i = 1; i < 100; ++i) declared += "<b xmlns:p=\"u\"/>";
  EXPECT_TRUE(solvarium::parseXmlDocument(declared + "</a>", ok, "MyXML", &error)) << error;
  declared += "<b xmlns=\"v\"/></a>";
  EXPECT_FALSE(solvarium::parseXmlDocument(declared, ok, "MyXML", &error));
  EXPECT_EQ(error, "XML document has more than 100 namespace declarations");

  // At most one b is open at a time, so 2048 bytes for a plus 2048 for b is 4096 in scope, and two
  // b siblings still pass. One more 'u' on a's URI makes 4097, which is refused.
  const std::string uri(2048, 'u'), b = "<b xmlns:p=\"" + uri + "\"/>", a = "<a xmlns=\"" + uri;
  EXPECT_TRUE(solvarium::parseXmlDocument(a + "\">" + b + b + "</a>", ok, "MyXML", &error)) << error;
  EXPECT_FALSE(solvarium::parseXmlDocument(a + "u\">" + b + "</a>", ok, "MyXML", &error));
  EXPECT_EQ(error, "XML document has more than 4096 bytes of namespace names in scope");
}

}  // namespace
