/*
 * Takes documents through parsing, navigation, building, printing and files. A document owns the
 * tree and the pool its texts lie in, while nodes and attributes are handles into that tree; they
 * are allocated from the document first and linked afterwards. A parse or load that fails leaves
 * no tree behind, not even the previous one. Handles that point to nothing may still be asked and
 * answer with null, zero, false or another invalid handle, so a chain of lookups needs no check in
 * between.
 */
#include "xml/Conv.h"
#include "xml/Document.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string printed(const xml::Node& node, bool indent)
{
    std::ostringstream out;
    node.print(out, indent);
    return out.str();
}

// Passes the length along, so a zero byte inside the text reaches the parser. Many callers hand in
// a temporary and read values later, which works because parse keeps a copy of its own.
int parseText(xml::Document& doc, const std::string& text) { return doc.parse(text.data(), text.size()); }

// Holds one of each thing the tests look for: a declaration, a comment, an escaped character, text
// beside a child element, an empty attribute value and an empty element.
const char* const cSessionLog =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- written by the session log -->\n"
    "<SessionLog lang=\"de-DE\">\n"
    "\t<Session id=\"7\" state=\"\">text &amp; more<Event kind=\"chat\">Hallo</Event></Session>\n"
    "\t<Session id=\"8\"/>\n"
    "</SessionLog>\n";

TEST(XmlDocument, WithoutTreeBehavesAsInvalidNode)
{
    xml::Document doc;
    EXPECT_FALSE(doc.hasTree());
    EXPECT_EQ(xml::NodeType::Invalid, doc.type());
    EXPECT_FALSE(doc.child().isValid());
    EXPECT_EQ(nullptr, doc.name());
    // asString gives an empty text where name gives null, so its result can be used as a string
    // without a check.
    EXPECT_STREQ("", doc.asString());
    EXPECT_EQ(xml::Document::NoTree, doc.saveFile("/tmp/never-written.xml", true));
    EXPECT_EQ("[No/Invalid XML Document]", printed(doc, true));
    // Nodes, texts and converted numbers all come from the pool, which exists only together with a
    // tree.
    EXPECT_FALSE(doc.allocateNode(xml::NodeType::Element, "a").isValid());
    EXPECT_EQ(nullptr, doc.alloc("x"));
    EXPECT_EQ(nullptr, xml::conv(doc, 5));
}

TEST(XmlDocument, ParsesAndNavigates)
{
    xml::Document doc;
    ASSERT_EQ(xml::Document::Ok, parseText(doc, cSessionLog));
    EXPECT_EQ(xml::NodeType::Document, doc.type());
    EXPECT_EQ(1u, doc.childrenCount()) << "declaration and comment are skipped";

    const xml::Node log = doc.child("SessionLog");
    EXPECT_STREQ("de-DE", log.attribute("lang").value());
    EXPECT_FALSE(doc.child("sessionlog").isValid()) << "names compare case-sensitively";
    // Handles are compared by the node they point to, which raw returns.
    EXPECT_EQ(log.raw(), log.child("Session").parent().raw());

    const xml::Node first = log.child("Session");
    EXPECT_STREQ("text & more", first.value()) << "an element's value is its first data text";
    // The first Session holds the data node "text & more" and the Event element, which makes two.
    EXPECT_EQ(2u, first.childrenCount()) << "the data node counts";
    EXPECT_EQ(xml::NodeType::Data, first.child().type());
    EXPECT_STREQ("Hallo", first.child("Event").asString());

    const xml::Node second = first.next("Session");
    EXPECT_STREQ("8", second.attribute("id").value());
    EXPECT_FALSE(second.next("Session").isValid());
    EXPECT_FALSE(second.hasChildren());
    // An element without text has an empty value, whereas an invalid handle has a null one.
    EXPECT_STREQ("", second.value());

    const xml::Attribute id = first.attribute("id");
    EXPECT_STREQ("state", id.next().name());
    // The attribute lang exists on the parent element, but next looks among the attributes of the
    // same element.
    EXPECT_FALSE(id.next("lang").isValid());
    EXPECT_STREQ("", first.attribute("state").defValue("fallback")) << "an empty value is not the fallback";
    EXPECT_STREQ("fallback", first.attribute("missing").defValue("fallback"));
}

TEST(XmlDocument, LocateFollowsChildNames)
{
    xml::Document doc;
    ASSERT_EQ(xml::Document::Ok, parseText(doc, cSessionLog));
    // Each step takes the first child of that name, so the session with id 7 is found and not the
    // one with id 8.
    EXPECT_STREQ("7", doc.locate("SessionLog/Session").attribute("id").value());
    EXPECT_STREQ("Hallo", doc.locate("SessionLog/Session/Event").value());
    // A null path stays at the node the search started from.
    EXPECT_EQ(doc.raw(), doc.locate(nullptr).raw());
    EXPECT_FALSE(doc.locate("SessionLog/Nothing").isValid());
    EXPECT_FALSE(doc.locate("/SessionLog").isValid()) << "a leading slash asks for an unnamed child";
    // The trailing slash adds a last step with an empty name, which matches the data node. The
    // document itself has no such child, so the leading slash above finds nothing.
    EXPECT_EQ(xml::NodeType::Data, doc.locate("SessionLog/Session/").type()) << "the data node has no name";
    EXPECT_FALSE(xml::Node().locate("a").isValid());
}

TEST(XmlDocument, RefusesMalformedTextAndKeepsNoTree)
{
    const char* const cases[] = {
        "<a><b></a>",             // closing tag does not match
        "<SessionLog><Session>", // never closed
        "<a x=\"1></a>",          // unterminated attribute value
        "text before <a/>",
        "<a>&#99999999;</a>",    // no such character
        "<!-- never ends",
    };
    for (const char* text : cases) {
        xml::Document doc;
        // Puts a tree in place first, so that its absence below shows the failed parse removed it.
        ASSERT_EQ(xml::Document::Ok, parseText(doc, "<old/>"));
        EXPECT_EQ(xml::Document::ParseError, parseText(doc, text)) << text;
        EXPECT_FALSE(doc.hasTree()) << text;
        EXPECT_FALSE(doc.child().isValid()) << text;
    }
}

// A reference to U+0000 reads as a zero byte inside its value, which the document reports:
// no written copy could carry it.
TEST(XmlDocument, AZeroByteReadFromACharacterReferenceIsReported)
{
    // The references stand in an element's text, in an attribute and in a later sibling, so the
    // search has to cover the whole tree. A reference without digits counts as zero too.
    const char* const zero[] = {
        "<a>&#0;</a>",
        "<SessionLog a=\"&#;\"/>",
        "<a><b x=\"1\"/><b>x&#x00;y</b></a>",
        "<a>&#18446744073709551616;</a>", // 2^64 wraps to zero
    };
    for (const char* text : zero) {
        xml::Document doc;
        ASSERT_EQ(xml::Document::Ok, parseText(doc, text)) << text;
        EXPECT_TRUE(doc.holdsZeroByte()) << text;
    }
    xml::Document doc;
    // 65 and hexadecimal 42 are "A" and "B". Inside CDATA a reference is not decoded, so its
    // characters stay as written and no zero byte arises.
    ASSERT_EQ(xml::Document::Ok, parseText(doc, "<a x=\"&#65;&#x42;\"><b><![CDATA[&#0;]]></b><c/></a>"));
    EXPECT_STREQ("AB", doc.child("a").attribute("x").value());
    EXPECT_STREQ("&#0;", doc.child("a").child("b").child().value());
    EXPECT_FALSE(doc.holdsZeroByte());
    EXPECT_FALSE(xml::Document().holdsZeroByte());
}

TEST(XmlDocument, EmptyTextGivesDocumentWithoutChildren)
{
    xml::Document doc;
    // Empty text is a success that yields a tree without children, which differs from having no
    // tree.
    EXPECT_EQ(xml::Document::Ok, doc.parse("", 0));
    EXPECT_TRUE(doc.hasTree());
    EXPECT_FALSE(doc.hasChildren());
}

TEST(XmlDocument, ParsesOnlyUpToTheFirstZeroByte)
{
    // The length is given because the constructor would otherwise stop at the zero: 8 characters
    // of markup, the zero byte and 9 of garbage make 18. Had the garbage been read, the parse
    // would fail.
    const std::string text("<a>1</a>\0<<garbage", 18);
    xml::Document doc;
    EXPECT_EQ(xml::Document::Ok, parseText(doc, text));
    EXPECT_STREQ("1", doc.child("a").value());
}

TEST(XmlDocument, DeepNestingIsRefusedNotFollowed)
{
    const int limit = xml::Document::cMaxNestingDepth;
    // Builds text in which exactly depth elements named a are open at the innermost point.
    auto nested = [](int depth) {
        // Markup that looks like tags but opens no element must not count.
        std::string text = "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><?pi <p>?>";
        // Taken as the tag's end, the "/>" in x would make the element look empty and hide a
        // level; counting the "<b>" in y would add one. The element e closes itself and does not
        // count either, since the innermost one sits below the limit's last level.
        for (int i = 0; i < depth; ++i)
            text += "<a x='/>' y=\"<b>\"><!-- <b> --><![CDATA[<c>]]><?pi <d>?><e/>text";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    xml::Document doc;
    // Together these two lines pin the bound: the limit itself is still accepted, one level more
    // is not.
    EXPECT_EQ(xml::Document::Ok, parseText(doc, nested(limit)));
    EXPECT_EQ(xml::Document::ParseError, parseText(doc, nested(limit + 1)));
    EXPECT_EQ(xml::Document::ParseError, parseText(doc, std::string(200000, '<').insert(0, "<a>")));
    // Following 100000 open elements by recursion could use up the stack and end the process, so a
    // plain error is what counts here.
    EXPECT_EQ(xml::Document::ParseError, parseText(doc, [] {
        std::string open;
        for (int i = 0; i < 100000; ++i)
            open += "<a>";
        return open;
    }()));
}

TEST(XmlDocument, ParseWithoutCopyWorksInPlace)
{
    // Has to be a writable array, as parsing in place puts terminators into the text. It is
    // declared before the document and so outlives the handles that point into it.
    char buffer[] = "<a k='v'>x</a>";
    xml::Document doc;
    ASSERT_EQ(xml::Document::Ok, doc.parseWithoutCopy(buffer));
    // A value lying within the buffer proves that nothing was copied.
    EXPECT_GE(doc.child("a").value(), buffer);
    EXPECT_LT(doc.child("a").value(), buffer + sizeof buffer);
    EXPECT_EQ(xml::Document::ParseError, doc.parseWithoutCopy(nullptr));
}

TEST(XmlDocument, BuildsAndPrintsWithAndWithoutIndent)
{
    xml::Document doc;
    // Needed before the first allocation, which would otherwise give an invalid node.
    doc.emptyDocument();
    xml::Node declaration = doc.allocateNode(xml::NodeType::Declaration);
    declaration.append(doc.allocateAttribute("version", "1.0"));
    declaration.append(doc.allocateAttribute("encoding", "UTF-8"));
    doc.append(declaration);

    xml::Node root = doc.allocateNode(xml::NodeType::Element, "SessionLog");
    root.append(doc.allocateAttribute("lang", "de-DE"));
    doc.append(root);
    xml::Node session = doc.allocateNode(xml::NodeType::Element, "Session");
    // INT_MIN is written as a difference because 2147483648 does not fit an int.
    session.append(doc.allocateAttribute("id", xml::conv(doc, -2147483647 - 1)));
    root.append(session);
    xml::Node text = doc.allocateNode(xml::NodeType::Element, "Text");
    // The text is placed in the document's pool, where it lives as long as the tree.
    text.setValue(doc.alloc("a < b & \"c\""));
    // Puts Text before Session although it was made later, as the expected output shows.
    root.prepend(text);

    // An element that holds only text stays on one line, and the indented form ends with one more
    // line break after the root's. Without indentation no line break is written at all.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<SessionLog lang=\"de-DE\">\n"
              "\t<Text>a &lt; b &amp; &quot;c&quot;</Text>\n"
              "\t<Session id=\"-2147483648\"/>\n"
              "</SessionLog>\n\n",
              printed(doc, true));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><SessionLog lang=\"de-DE\">"
              "<Text>a &lt; b &amp; &quot;c&quot;</Text><Session id=\"-2147483648\"/></SessionLog>",
              printed(doc, false));
    // The stream operator gives the indented form.
    std::ostringstream streamed;
    streamed << root;
    EXPECT_EQ(printed(root, true), streamed.str());

    // Reading the output back shows that the escapes written above are undone by the parser.
    xml::Document reread;
    const std::string again = printed(doc, false);
    ASSERT_EQ(xml::Document::Ok, parseText(reread, again));
    EXPECT_STREQ("a < b & \"c\"", reread.locate("SessionLog/Text").value());
}

TEST(XmlDocument, LinkingRefusesLinkedNodesAndCycles)
{
    xml::Document doc;
    doc.emptyDocument();
    xml::Node a = doc.allocateNode(xml::NodeType::Element, "a");
    xml::Node b = doc.allocateNode(xml::NodeType::Element, "b");
    a.append(b);
    // Refused links are dropped without any report, so the test can judge them only by the
    // children counted at the end.
    b.append(a);         // a is b's parent: would make a cycle
    a.append(a);
    doc.append(b);       // b already has a parent
    a.append(doc);       // the document is never a child
    // Appending to an invalid node must leave a unlinked, or the next line could not link it to
    // the document.
    xml::Node().append(a);
    doc.append(a);
    // What remains is the document with a, a with b, and b with nothing.
    EXPECT_EQ(1u, doc.childrenCount());
    EXPECT_EQ(1u, a.childrenCount());
    EXPECT_FALSE(b.hasChildren());

    xml::Attribute attr = doc.allocateAttribute("k", "v");
    a.append(attr);
    b.append(attr);      // already belongs to a
    EXPECT_FALSE(b.attribute().isValid());
    EXPECT_FALSE(doc.allocateAttribute("x", "y").next().isValid()) << "an unlinked attribute has no siblings";
    EXPECT_FALSE(doc.allocateNode(xml::NodeType::Element, "x").next().isValid());
}

TEST(XmlDocument, AllocationCopiesTextsUnlessAskedNotTo)
{
    xml::Document doc;
    doc.emptyDocument();
    char name[] = "first";
    xml::Node copied = doc.allocateNode(xml::NodeType::Element, name, "v");
    xml::Node shared = doc.allocateNodeWithoutCopy(xml::NodeType::Element, name);
    // Changing the array afterwards tells the two apart: the copy keeps "first", while the other
    // node points at the array, which must therefore outlive it.
    name[0] = 'F';
    EXPECT_STREQ("first", copied.name());
    EXPECT_STREQ("First", shared.name());
    // 42 is no node type and falls back to an element.
    EXPECT_EQ(xml::NodeType::Element, doc.allocateNode(static_cast<xml::NodeType>(42), "x").type());
    EXPECT_EQ(xml::NodeType::CData, doc.allocateNode(xml::NodeType::CData, nullptr, "c").type());

    // Reserves 8 bytes for a text of 3, and the spare bytes up to the last one read as zero.
    char* space = doc.alloc("abc", 8);
    EXPECT_STREQ("abc", space);
    EXPECT_EQ('\0', space[7]);
    EXPECT_STREQ("xyz", doc.alloc("xyz"));
    EXPECT_EQ(nullptr, doc.alloc(nullptr, 0));
}

TEST(XmlDocument, SavesAndLoadsFiles)
{
    test_support::TempFolder folder;
    xml::Document doc;
    ASSERT_EQ(xml::Document::Ok, parseText(doc, cSessionLog));
    const std::string path = folder / "log.xml";
    ASSERT_EQ(xml::Document::Ok, doc.saveFile(path.c_str(), false));

    xml::Document loaded;
    ASSERT_EQ(xml::Document::Ok, loaded.loadFile(path.c_str()));
    // The two trees lie in different documents, so they are compared by their printed text.
    EXPECT_EQ(printed(doc, false), printed(loaded, false));

    EXPECT_EQ(xml::Document::FileError, loaded.loadFile((folder / "missing.xml").c_str()));
    // The tree loaded before is gone after the failed load.
    EXPECT_FALSE(loaded.hasTree());
    EXPECT_EQ(xml::Document::FileError, doc.saveFile((folder / "no/such/folder.xml").c_str(), false));
    // This device can be opened but refuses each write, and with buffering the error may show only
    // when the data is flushed or the file closed.
    EXPECT_EQ(xml::Document::FileError, doc.saveFile("/dev/full", false)) << "a failed write is no success";
    EXPECT_EQ(xml::Document::FileError, loaded.loadFile((folder / "").c_str())) << "a folder is no file";
    // The device delivers zeros without end, so a loader that first looked for the end of the file
    // would not return.
    EXPECT_EQ(xml::Document::Ok, loaded.loadFile("/dev/zero")) << "the text ends at the first zero byte";
    EXPECT_FALSE(loaded.hasChildren());

    // The zero byte lies at offset 1507, well into the file, and the junk behind it would fail the
    // parse. The stream is a temporary, so the file is closed and complete before it is loaded.
    std::ofstream(folder / "zero.xml") << "<a>" + std::string(1500, ' ') + "</a>" + std::string(1, '\0') + "<<junk";
    ASSERT_EQ(xml::Document::Ok, loaded.loadFile((folder / "zero.xml").c_str()));
    EXPECT_TRUE(loaded.child("a").isValid());

    std::ofstream(folder / "broken.xml") << "<a><b></a>";
    EXPECT_EQ(xml::Document::ParseError, loaded.loadFile((folder / "broken.xml").c_str()));
    EXPECT_FALSE(loaded.hasTree());
}

TEST(XmlDocument, InvalidHandlesAnswerDefaults)
{
    const xml::Node node;
    xml::Node target;
    // Changing an invalid node has no effect and does not fail.
    target.setValue("x");
    target.append(xml::Node());
    EXPECT_EQ(nullptr, node.value());
    EXPECT_EQ(0u, node.childrenCount());
    EXPECT_FALSE(node.parent().isValid());
    EXPECT_FALSE(node.attribute().isValid());
    EXPECT_EQ(0.0, node.asDouble());
    EXPECT_FALSE(node.asBool());
    const xml::Attribute attribute;
    EXPECT_EQ(nullptr, attribute.name());
    EXPECT_EQ(nullptr, attribute.value());
    EXPECT_FALSE(attribute.next().isValid());
}

TEST(XmlDocument, NodeValuesConvert)
{
    xml::Document doc;
    ASSERT_EQ(xml::Document::Ok, parseText(doc, "<r><d>2.5</d><b>yes</b><x>abc</x></r>"));
    EXPECT_DOUBLE_EQ(2.5, doc.locate("r/d").asDouble());
    EXPECT_TRUE(doc.locate("r/b").asBool());
    // The text "abc" is neither a truth value nor a number, so the defaults false and 0 come back,
    // and the caller cannot tell them from a real "no" or "0".
    EXPECT_FALSE(doc.locate("r/x").asBool());
    EXPECT_EQ(0.0, doc.locate("r/x").asDouble());
}

} // namespace
