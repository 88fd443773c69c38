/*
 * Tries sections and the parts below them on their own, without a manifest around them. A Section
 * needs a Source and a Toc with at least one Resource before it is valid, and a list of sections
 * is valid when its members are. The tests also fix which additions are refused: a Toc turns away
 * a resource whose role, mime and href all equal those of a held one, while Sections accepts
 * repeated names. Written text is compared exactly, since an attribute set to an empty text
 * differs from one not set.
 */
#include <gtest/gtest.h>

#include <string>

#include "ManifestFixture.h"

using namespace DWFManifest;
using DWFUtil::String;

namespace {

TEST(Toc, KeepsResourcesThatDifferInAnyOfRoleMimeHref)
{
    Toc toc;
    EXPECT_FALSE(toc.isValid());
    toc.add(ResourceRef(new Resource(String("descriptor"), String("text/xml"), String("a.xml"))));
    // An exact repeat and a null are both ignored without an error, so the size is the way to
    // notice it.
    toc.add(ResourceRef(new Resource(String("descriptor"), String("text/xml"), String("a.xml"))));
    toc.add(ResourceRef());
    EXPECT_EQ(toc.resources().size(), 1u);
    toc.add(ResourceRef(new Resource(String("thumbnail"), String("text/xml"), String("a.xml"))));
    toc.add(ResourceRef(new Resource(String("descriptor"), String("image/png"), String("a.xml"))));
    // A text that was not given compares as "". This resource shares its href with the others but
    // differs from them in role and mime, so it is taken.
    toc.add(ResourceRef(new Resource(String("a.xml")))); // no role and no mime: "" each
    EXPECT_EQ(toc.resources().size(), 4u);
    EXPECT_STREQ(toc.resourceAt(2)->role().toUtf8(), "thumbnail");
    EXPECT_TRUE(toc.isValid());
}

// A list long enough to be looked up by its texts answers as the comparison with each held
// resource does: equal texts in either form are refused, and changed texts count as they are.
TEST(Toc, LongListRefusesEqualTextsInEitherFormAndSeesChangedTexts)
{
    Toc toc;
    // Tells from the growth of the list whether the resource was taken; a refused one leaves the
    // size as it was.
    auto add = [&toc](const String& role, const String& mime, const String& href) {
        const uint32_t before = toc.resources().size();
        toc.add(ResourceRef(new Resource(role, mime, href)));
        return toc.resources().size() > before;
    };
    // Fills the list with p0 to p39. That makes p2, p5, p7 and p9 held texts in the checks below
    // and p40 a new one.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(add(String("r"), String("m"), String(("p" + std::to_string(i)).c_str())));
    // The same word is offered again below as UTF-8, where the one unit 00E4 becomes the two bytes
    // C3 A4. Equality must go by the characters and not by the stored form.
    ASSERT_TRUE(add(String(u"r"), String("m"), String(u"Pl\u00E4n")));
    // A lone surrogate has no UTF-8 form and converts to the replacement character, bytes EF BF
    // BD. A resource that holds that character therefore counts as equal to this one.
    ASSERT_TRUE(add(String("r"), String("m"), String(u"a\xD800")));
    struct Row {
        const char* what;
        String role, mime, href;
        bool added;
    };
    // The rows share one list, and a resource that was taken stays for the rows after it, so their
    // order matters.
    const Row rows[] = {
        {"held texts", String("r"), String("m"), String("p7"), false},
        {"held texts as UTF-16", String(u"r"), String(u"m"), String(u"p7"), false},
        {"another role", String("s"), String("m"), String("p7"), true},
        {"another mime", String("r"), String("n"), String("p7"), true},
        {"UTF-8 of a UTF-16 text", String("r"), String("m"), String("Pl\xC3\xA4n"), false},
        {"a lone surrogate as its conversion", String("r"), String("m"), String("a\xEF\xBF\xBD"), false},
        {"the lone surrogate itself", String("r"), String("m"), String(u"a\xD800"), false},
        {"new texts", String("r"), String("m"), String("p40"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(add(row.role, row.mime, row.href), row.added);
    }
    // Position 3 is p2, as p0 is at 1. Its role is changed through the reference while the list
    // holds it, without the list being told. The new texts must then be refused and the old ones
    // be free again; a lookup that trusted the texts seen at add time would get both wrong.
    const ResourceRef& held = toc.resourceAt(3);
    held->setRole(String("changed"));
    EXPECT_FALSE(add(String("changed"), String("m"), String("p2")));
    EXPECT_TRUE(add(String("r"), String("m"), String("p2")));
    // Removal must also free the texts for lookup: p5 can come back once, and the second attempt
    // is refused.
    ASSERT_TRUE(toc.remove(String("r"), String("m"), String("p5")));
    EXPECT_TRUE(add(String("r"), String("m"), String("p5")));
    EXPECT_FALSE(add(String("r"), String("m"), String("p5")));
    Toc copy(toc);
    EXPECT_FALSE(copy.resources().empty());
    // The copy must know the resources it took over. p9 is among them, so it is refused and both
    // lists stay the same length.
    copy.add(ResourceRef(new Resource(String("r"), String("m"), String("p9"))));
    EXPECT_EQ(copy.resources().size(), toc.resources().size());
}

TEST(Resource, WrittenRoleMimeHrefAndEmptyRoleKept)
{
    // An empty role passed in counts as set and is written as role="". The constructor that takes
    // just the href leaves role and mime unset, and neither is written.
    Resource r(String(), String("text/xml"), String("d.xml"));
    EXPECT_STREQ(r.toString().toUtf8(), "<Resource role=\"\" mime=\"text/xml\" href=\"d.xml\" />");
    Resource hrefOnly(String("d.xml"));
    EXPECT_STREQ(hrefOnly.toString().toUtf8(), "<Resource href=\"d.xml\" />");
    // The cast picks the overload that takes an enumeration value; null there leaves the role
    // unset.
    hrefOnly.setRole(static_cast<const DWFXmlObjects::XmlStringEnum*>(nullptr));
    EXPECT_STREQ(hrefOnly.toString().toUtf8(), "<Resource href=\"d.xml\" />");
}

TEST(Source, ObjectIdOnlyWhenNotEmpty)
{
    // The arguments are provider, href and objectId. An empty provider is still written, an empty
    // objectId is left out, and neither is needed for validity.
    Source a(String(), String("x/d.xml"), String());
    EXPECT_STREQ(a.toString().toUtf8(), "<Source provider=\"\" href=\"x/d.xml\" />");
    Source b(String("p"), String("x/d.xml"), String("ID"));
    EXPECT_STREQ(b.toString().toUtf8(), "<Source provider=\"p\" href=\"x/d.xml\" objectId=\"ID\" />");
    EXPECT_TRUE(a.isValid());
}

TEST(Section, TypeIsWrittenBeforeNameAndChildrenAreRequired)
{
    Section bare(String("S"));
    bare.setType(String("t"));
    EXPECT_STREQ(bare.toString().toUtf8(), "<Section type=\"t\" name=\"S\" />");
    EXPECT_FALSE(bare.isValid());
    bare.setSource(SourceRef(new Source(String(), String("h"), String())));
    EXPECT_FALSE(bare.isValid());
    TocRef toc(new Toc());
    bare.setToc(toc);
    EXPECT_FALSE(bare.isValid()); // an empty table of contents
    // The section shares the table of contents with this variable, so filling it here is enough to
    // make the section valid.
    toc->add(ResourceRef(new Resource(String("h"))));
    EXPECT_TRUE(bare.isValid());
    // Null is ignored, and the section keeps the same table of contents object.
    bare.setToc(TocRef());
    EXPECT_EQ(bare.toc().Object(), toc.Object());
}

TEST(Sections, FindByNameAndBySource)
{
    Sections list;
    EXPECT_FALSE(list.isValid());
    list.add(tsf_test::makeSection("A", "a.xml"));
    list.add(tsf_test::makeSection("B", "b.xml"));
    // A repeated name is accepted. indexOfName answers with the first match, position 2, while the
    // source tells the two apart and finds this one at 3.
    list.add(tsf_test::makeSection("B", "c.xml"));
    // This section has no source at all, so the search for "d.xml" must pass over it and still end
    // in -1.
    list.add(SectionRef(new Section(String("D"))));
    list.add(SectionRef());
    EXPECT_EQ(list.sections().size(), 4u);
    EXPECT_EQ(list.indexOfName(String("B")), 2);
    EXPECT_EQ(list.indexOfName(String("Z")), -1);
    EXPECT_EQ(list.indexOfSource(String("c.xml")), 3);
    EXPECT_EQ(list.indexOfSource(String("d.xml")), -1);
    EXPECT_FALSE(list.isValid()); // "D" has neither source nor toc
}

TEST(Source, ReadNamesGiveTheAttributesTheirQualifier)
{
    Source s(String(), String("h"), String());
    // The name is given as prefix, local name and the two joined as written.
    s.setName(DWFXmlFramework::XmlNameRef(
        new DWFXmlFramework::XmlName(String("dwf"), String("Source"), String("dwf:Source"))));
    EXPECT_STREQ(s.xmlName()->writtenName().toUtf8(), "dwf:Source");
    // A null name is ignored, so the name read before stays in force.
    s.setName(DWFXmlFramework::XmlNameRef());
    EXPECT_STREQ(s.xmlName()->writtenName().toUtf8(), "dwf:Source");
}

} // namespace
