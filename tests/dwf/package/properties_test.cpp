/*
 * Checks how properties are built from variants and strings, how they are written as XML and when
 * they count as valid, for the manifest's classes and the ePlot ones. A table of variants is run
 * through one templated check for both, so the two vocabularies are held to the same texts and
 * types. The other tests cover lists, which refuse repeats and follow the validity of their
 * members, and the registries of type names.
 */
#include <gtest/gtest.h>

#include <string>

#include "dwf/foundation/XmlAttributes.h"
#include "dwf/package/Properties.h"

using DWFUtil::String;

namespace {

// Sets the kind alone; the caller fills the union member that belongs to it.
VARIANT variantOf(VARTYPE vt)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

// A FILETIME counts steps of 100 nanoseconds from 1601, and 11644473600 is the number of seconds
// from then to 1970. The sum is scaled by ten million and split into its low and high 32 bits.
FILETIME fileTimeOfUnixSeconds(uint64_t seconds)
{
    uint64_t ticks = (seconds + 11644473600u) * 10000000u;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

struct VariantRow {
    const char* what;
    VARIANT value;
    const char* text;  // null: value left unset
    const char* type;  // null: "type" left unset
};

// One variant is refilled and copied into row after row, so later changes to it do not reach the
// rows already stored. The strings are literals, so no row owns memory that must be freed.
std::vector<VariantRow> variantRows()
{
    std::vector<VariantRow> rows;
    VARIANT v = variantOf(VT_I2);
    v.iVal = -32768;
    rows.push_back({"short", v, "-32768", "short"});
    v = variantOf(VT_I4);
    v.lVal = -5;
    rows.push_back({"int", v, "-5", "int"});
    v = variantOf(VT_R4);
    v.fltVal = 0.1f;
    // The text is the exact decimal value of the float nearest to 0.1 once widened to double, with
    // no rounding to fewer digits.
    rows.push_back({"float widened", v, "0.100000001490116119384765625", "float"});
    v = variantOf(VT_R8);
    v.dblVal = 1.5;
    rows.push_back({"double", v, "1.5", "double"});
    v = variantOf(VT_BOOL);
    v.boolVal = VARIANT_TRUE;
    rows.push_back({"true", v, "true", "boolean"});
    v.boolVal = VARIANT_FALSE;
    rows.push_back({"false", v, "false", "boolean"});
    // VARIANT_TRUE is -1, so 1 is neither true nor false. The type is still recorded but the value
    // is not, which makes the property invalid.
    v.boolVal = 1;
    rows.push_back({"bool of another value", v, nullptr, "boolean"});
    v = variantOf(VT_UI1);
    v.bVal = 200;
    rows.push_back({"byte", v, "200", "unsignedByte"});
    v = variantOf(VT_UI2);
    v.uiVal = 65535;
    rows.push_back({"unsigned short", v, "65535", "unsignedShort"});
    v = variantOf(VT_UI4);
    v.ulVal = 4294967295u;
    rows.push_back({"unsigned int", v, "4294967295", "unsignedInt"});
    v = variantOf(VT_I8);
    v.llVal = INT64_MIN;
    rows.push_back({"long", v, "-9223372036854775808", "long"});
    v = variantOf(VT_UI8);
    v.ullVal = UINT64_MAX;
    rows.push_back({"unsigned long", v, "18446744073709551615", "unsignedLong"});
    v = variantOf(VT_LPSTR);
    v.pszVal = const_cast<char*>("narrow");
    rows.push_back({"narrow string", v, "narrow", nullptr});
    // A null pointer gives a value that is set and empty, unlike the kinds further down that leave
    // it unset.
    v.pszVal = nullptr;
    rows.push_back({"null narrow string", v, "", nullptr});
    v = variantOf(VT_LPWSTR);
    v.pwszVal = const_cast<WCHAR*>(u"wide");
    rows.push_back({"wide string", v, "wide", nullptr});
    v = variantOf(VT_FILETIME);
    // 1109912767 is 12846 days and 18367 seconds after 1970, which is 05:06:07 on 4 March 2005.
    v.filetime = fileTimeOfUnixSeconds(1109912767u);
    rows.push_back({"time", v, "2005-03-04T05:06:07", "timeInstant"});
    // A time of zero stands for no time: neither value nor type is set.
    v.filetime = FILETIME{0, 0};
    rows.push_back({"zero time", v, nullptr, nullptr});
    v = variantOf(VT_DATE);
    v.date = 2.0;
    rows.push_back({"unhandled kind", v, nullptr, nullptr});
    v = variantOf(VT_EMPTY);
    rows.push_back({"empty", v, nullptr, nullptr});
    return rows;
}

// Holds for any property class with this constructor and these accessors. An unset type still
// reads as "string", so typeIsSet is checked apart from type, and a property from a variant is
// valid exactly when a value was set.
template <class P>
void checkVariantRows()
{
    for (const VariantRow& row : variantRows()) {
        SCOPED_TRACE(row.what);
        P p(String("N"), row.value);
        EXPECT_EQ(p.valueIsSet(), row.text != nullptr);
        if (row.text) {
            EXPECT_STREQ(p.value().toUtf8(), row.text);
        }
        EXPECT_EQ(p.typeIsSet(), row.type != nullptr);
        EXPECT_STREQ(p.type().toUtf8(), row.type ? row.type : "string");
        EXPECT_EQ(p.isValid(), row.text != nullptr);
    }
}

TEST(PropertyFromVariant, ValueAndTypeByKind)
{
    checkVariantRows<DWFManifest::Property>();
    checkVariantRows<DWFEPlot::EPlotSimpleProperty>();
}

TEST(PropertyFromVariant, BstrTextIsWrittenWithoutType)
{
    VARIANT v = variantOf(VT_BSTR);
    v.bstrVal = SysAllocString(u"caf\u00e9");
    DWFManifest::Property p(String("Title"), v);
    // The character outside ASCII is written as a numeric reference, and no type attribute appears
    // because a string leaves the type unset.
    EXPECT_STREQ(p.toString().toUtf8(), "<Property name=\"Title\" value=\"caf&#xE9;\" />");
    VariantClear(&v);
    v = variantOf(VT_BSTR);
    DWFManifest::Property null(String("Title"), v);
    EXPECT_TRUE(null.valueIsSet());
    EXPECT_TRUE(null.value().isEmpty());
}

TEST(Properties, AddRefusesAnEqualNameAndValue)
{
    DWFManifest::Properties list;
    EXPECT_TRUE(list.add(DWFManifest::AnyPropertyRef(new DWFManifest::Property(String("Title"), String("A")))));
    // The class does not count, only name and value: a SimpleProperty is refused because a
    // Property with the same pair is already listed.
    EXPECT_FALSE(list.add(DWFManifest::AnyPropertyRef(new DWFManifest::SimpleProperty(String("Title"), String("A")))));
    EXPECT_TRUE(list.add(DWFManifest::AnyPropertyRef(new DWFManifest::Property(String("Title"), String("B")))));
    // A null reference is refused too, so the list still has two entries.
    EXPECT_FALSE(list.add(DWFManifest::AnyPropertyRef()));
    EXPECT_EQ(list.properties().size(), 2u);

    DWFEPlot::EPlotProperties eplot;
    EXPECT_TRUE(eplot.addProperty(String("Title"), String("A")));
    EXPECT_FALSE(eplot.addProperty(String("Title"), String("A")));
    VARIANT v = variantOf(VT_I4);
    v.lVal = 3;
    EXPECT_TRUE(eplot.addProperty(String("Count"), v));
    EXPECT_EQ(eplot.properties().size(), 2u);
}

TEST(Properties, UnknownTypeMakesThePropertyAndTheListInvalid)
{
    DWFManifest::Properties list;
    EXPECT_TRUE(list.isValid());
    EXPECT_STREQ(list.toString().toUtf8(), "<Properties />");
    // The test keeps its own reference to the listed property, so each change made through it
    // shows in the list's validity, which is worked out anew when asked.
    DWFManifest::PropertyRef p(new DWFManifest::Property(String("n"), String("1")));
    list.add(p);
    EXPECT_TRUE(list.isValid());
    for (const char* type : {"integer", "Int", ""}) {
        // An attribute filled by hand can carry any text, which setting by a registry entry
        // cannot. "Int" shows that case matters, and an empty text that is set is invalid as well.
        DWFXmlObjects::XmlStringAttribute t(String("type"), false);
        t.set(String(type));
        p->setType(t);
        EXPECT_FALSE(p->isValid()) << type;
        EXPECT_FALSE(list.isValid()) << type;
    }
    p->setType(DWFManifest::SimpleProperty::findPropertyType(String("int")));
    EXPECT_TRUE(p->isValid());
    EXPECT_EQ(p->typeEnum()->value(), 15u);
    // The cast picks the overload that takes a registry entry. Null is ignored there, so the type
    // stays "int".
    p->setType(static_cast<const DWFXmlObjects::XmlStringEnum*>(nullptr));
    EXPECT_STREQ(p->type().toUtf8(), "int");
}

TEST(PropertyTypes, TwentyFourNamesInEachRegistry)
{
    const char* const texts[] = {"string", "boolean", "uriReference", "timeDuration", "timeInstant", "date",
                                 "month", "year", "century", "recurringDate", "recurringDay", "float",
                                 "double", "long", "int", "short", "byte", "unsignedLong",
                                 "unsignedInt", "unsignedShort", "unsignedByte", "stringList", "doubleList",
                                 "longList"};
    // Values follow the order of the names and start at 1, so "string" is 1, "int" is 15 and
    // "longList" is 24.
    for (uint32_t i = 0; i < 24; ++i) {
        const auto* m = DWFManifest::SimpleProperty::findPropertyType(String(texts[i]));
        const auto* e = DWFEPlot::EPlotSimpleProperty::findPropertyType(String(texts[i]));
        ASSERT_NE(m, nullptr) << texts[i];
        ASSERT_NE(e, nullptr) << texts[i];
        EXPECT_EQ(m->value(), i + 1);
        EXPECT_EQ(e->value(), i + 1);
        EXPECT_NE(m, e); // one registry per vocabulary
    }
    EXPECT_FALSE(DWFManifest::SimpleProperty::isPropertyType(String("integer")));
}

TEST(SimpleProperty, AttributesInWrittenOrderOnlyWhenSet)
{
    // Units are set before the category, yet the category is written first: the order is that of
    // the format, not of the calls.
    DWFEPlot::EPlotProperty p(String("W"), String("2 & 3"));
    p.setUnits(String("mm"));
    p.setCategory(String("Size"));
    p.setType(DWFEPlot::EPlotSimpleProperty::findPropertyType(String("stringList")));
    EXPECT_STREQ(p.toString().toUtf8(),
                 "<Property name=\"W\" category=\"Size\" type=\"stringList\" units=\"mm\" value=\"2 &amp; 3\" />");
    // The base class writes its own element name, and attributes never set are left out.
    DWFEPlot::EPlotSimpleProperty s(String("W"), String("v"));
    EXPECT_STREQ(s.toString().toUtf8(), "<SimpleProperty name=\"W\" value=\"v\" />");
}

} // namespace
