/*
 * Implements the section part of the manifest model: a Sections list holds Section objects, each
 * with a Source and a Toc of Resources. Resolving names, testing validity and writing all pass
 * from a container to what it holds. The least plain part is how Toc keeps out equal resources:
 * small tables are scanned, larger ones use a hash index. As resources can be edited while a table
 * holds them, their setters raise a shared change count that tells each table when its index is
 * stale.
 */
#include "dwf/package/ManifestSections.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "dwf/package/ElementWriting.h"

using namespace DWFPackageDetail;
using DWFXmlFramework::XmlNameRef;
using DWFXmlFramework::XmlNamespaceRef;
using DWFXmlObjects::XmlSerializer;

namespace DWFManifest {

namespace {

// Counts the changes made to resources' texts anywhere: a table of contents' index made before
// the last change may file a held resource under texts it no longer has.
std::atomic<uint64_t> g_resourceTextChanges{0};

// Relaxed order is enough for the count itself, but it orders no other memory, so it does not
// publish the changed text to another thread.
void resourceTextChanged() { g_resourceTextChanges.fetch_add(1, std::memory_order_relaxed); }

// A hash that texts equal under String's == share, whichever forms they hold: their UTF-16
// units before the first 0, a lone surrogate taken as U+FFFD, which is what converting either
// form to the other keeps of them.
uint64_t textHash(const String& text, uint64_t h)
{
    auto mix = [&h](uint32_t unit) { h = (h ^ unit) * 1099511628211ull; };
    // For plain ASCII the bytes equal the UTF-16 units ("A" is 0x41 in both), so hashing them
    // directly gives the same result without making the UTF-16 form.
    if (!text.hasUtf16() && text.hasUtf8()) {
        const unsigned char* s = reinterpret_cast<const unsigned char*>(text.toUtf8());
        const unsigned n = text.utf8Length();
        unsigned i = 0;
        while (i < n && s[i] && s[i] < 0x80)
            ++i;
        // The scan stopped at the end or at a 0, so all that counts is ASCII. Otherwise it stopped
        // at a byte of 0x80 or more, and h is still untouched for the path below.
        if (i == n || !s[i]) {
            for (unsigned k = 0; k < i; ++k)
                mix(s[k]);
            return h;
        }
        // Beyond ASCII: its UTF-16 form, made as a comparison with a UTF-16 text makes it.
    }
    const char16_t* u = text.toUtf16();
    const unsigned n = text.utf16Length();
    for (unsigned i = 0; i < n && u[i]; ++i) {
        const char16_t c = u[i];
        // A proper pair such as D83D DE00 is mixed as its two units, and ++i steps over the
        // second. D83D alone falls to the else branch and is mixed as FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            mix(c);
            mix(u[++i]);
        } else {
            mix(c >= 0xD800 && c <= 0xDFFF ? 0xFFFD : c);
        }
    }
    return h;
}

uint64_t textsHash(const Resource& r)
{
    uint64_t h = 14695981039346656037ull;
    // The step after each text marks where it ends. Without it, role "ab" with an empty mime would
    // hash like role "a" with mime "b".
    for (const String* text : {&r.role(), &r.mime(), &r.href()})
        h = textHash(*text, h) * 31 + 1;
    return h;
}

bool sameTexts(const Resource& held, const Resource& resource)
{
    return held.role() == resource.role() && held.mime() == resource.mime() && held.href() == resource.href();
}

// Below this many resources, add compares with each held one.
constexpr uint32_t kIndexedFrom = 32;

} // namespace

// An empty objectId leaves the attribute unset, whereas provider and href are set whatever they
// hold.
Source::Source(const String& provider, const String& href, const String& objectId)
    : m_provider(String("provider", false), ""), m_href(String("href", false), true),
      m_objectId(String("objectId", false), false)
{
    setElementName(String("Source", false));
    m_provider.set(provider);
    m_href.set(href);
    if (!objectId.isEmpty())
        m_objectId.set(objectId);
}

// A null name still reaches the base class but leaves the attributes' qualifiers alone.
void Source::setName(const XmlNameRef& name)
{
    XmlObject::setName(name);
    if (!name)
        return;
    m_provider.setNamespaceQualifier(name->namespaceUri());
    m_href.setNamespaceQualifier(name->namespaceUri());
    m_objectId.setNamespaceQualifier(name->namespaceUri());
}

bool Source::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    // The call stands before "&& ok" so that href is resolved even if the element's own name was
    // not. The other resolveName methods here keep the same order.
    return m_href.resolveName(ns) && ok;
}

bool Source::isValid() const { return m_href.isSet(); }

void Source::serialise(XmlSerializer& writer) const { WriteElement(writer, *this, {&m_provider, &m_href, &m_objectId}); }

Resource::Resource(const String& role, const String& mime, const String& href)
    : m_role(String("role", false), false), m_href(String("href", false), true), m_mime(String("mime", false), false)
{
    setElementName(String("Resource", false));
    m_role.set(role);
    m_mime.set(mime);
    m_href.set(href);
}

// A null role leaves the attribute unset. The constructors need not raise the change count, as no
// table can hold the resource yet.
Resource::Resource(const DWFXmlObjects::XmlStringEnum* role, const String& mime, const String& href)
    : m_role(String("role", false), false), m_href(String("href", false), true), m_mime(String("mime", false), false)
{
    setElementName(String("Resource", false));
    if (role)
        m_role.set(role->text());
    m_mime.set(mime);
    m_href.set(href);
}

Resource::Resource(const String& href)
    : m_role(String("role", false), false), m_href(String("href", false), true), m_mime(String("mime", false), false)
{
    setElementName(String("Resource", false));
    m_href.set(href);
}

void Resource::setRole(const String& role)
{
    m_role.set(role);
    // Any new setter that changes role, mime or href must do this too, or a Toc would go on
    // searching under the old hash.
    resourceTextChanged();
}

void Resource::setRole(const DWFXmlObjects::XmlStringEnum* role)
{
    // Delegates to the String overload, which also raises the change count; null changes nothing.
    if (role)
        setRole(role->text());
}

void Resource::setMime(const String& mime)
{
    m_mime.set(mime);
    resourceTextChanged();
}

bool Resource::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    return ResolveEach({&m_role, &m_href, &m_mime}, ns) && ok;
}

bool Resource::isValid() const { return m_href.isSet(); }

void Resource::serialise(XmlSerializer& writer) const { WriteElement(writer, *this, {&m_role, &m_mime, &m_href}); }

// Maps a hash to the resources that have it; a multimap, because different texts can share a hash.
// The pointers do not own: the handles in m_resources keep the resources alive, so the index must
// not outlast them.
struct Toc::Index {
    std::unordered_multimap<uint64_t, const Resource*> byTexts;
    uint64_t changesSeen = 0; // the count of text changes when it was made
};

Toc::Toc() { setElementName(String("Toc", false)); }

// A copy makes its own index when it needs one.
Toc::Toc(const Toc& other) : XmlObject(other), m_resources(other.m_resources) {}

Toc& Toc::operator=(const Toc& other)
{
    XmlObject::operator=(other);
    m_resources = other.m_resources;
    // The old index points to the resources held before the assignment.
    m_index.reset();
    return *this;
}

// Defined here, where Index is a complete type that can be destroyed.
Toc::~Toc() = default;

bool Toc::holdsEqual(const Resource& resource)
{
    // With up to 31 resources held, each is compared directly. The index first comes into play
    // when a 33rd is offered to a table of 32.
    if (m_resources.size() < kIndexedFrom) {
        for (const ResourceRef& held : m_resources)
            if (held && sameTexts(*held.Object(), resource))
                return true;
        return false;
    }
    const uint64_t changes = g_resourceTextChanges.load(std::memory_order_relaxed);
    // The count is global, so editing a resource of any table makes this index stale. Alternating
    // edits with additions to a large table rebuilds it each time.
    if (!m_index || m_index->changesSeen != changes) {
        auto index = std::make_unique<Index>();
        index->changesSeen = changes;
        index->byTexts.reserve(m_resources.size());
        for (const ResourceRef& held : m_resources)
            if (held)
                index->byTexts.emplace(textsHash(*held.Object()), held.Object());
        m_index = std::move(index);
    }
    // An equal hash only picks candidates; the comparison of the texts decides.
    auto range = m_index->byTexts.equal_range(textsHash(resource));
    for (auto it = range.first; it != range.second; ++it)
        if (sameTexts(*it->second, resource))
            return true;
    return false;
}

void Toc::add(const ResourceRef& resource)
{
    // The test must come before the push, or the resource would find itself.
    if (!resource || holdsEqual(*resource.Object()))
        return;
    m_resources.push_back(resource);
    // If there is an index, holdsEqual has just brought it up to date, so one new entry keeps it
    // complete.
    if (m_index)
        m_index->byTexts.emplace(textsHash(*resource.Object()), resource.Object());
}

bool Toc::remove(const String& role, const String& mime, const String& href)
{
    // Runs from the end, so the last match goes, and only one per call. The test precedes the
    // decrement: with 3 held, i takes 2, 1, 0, and an empty table never enters the loop.
    for (uint32_t i = m_resources.size(); i-- > 0;) {
        const ResourceRef& held = m_resources[i];
        if (held && held->role() == role && held->mime() == mime && held->href() == href) {
            ResourceRef* at = m_resources.begin() + i;
            m_resources.erase(at);
            // The index may still point to the erased resource, whose last handle may be gone; the
            // next large lookup makes a new one.
            m_index.reset();
            return true;
        }
    }
    return false;
}

bool Toc::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    return ResolveEach(m_resources, ns) && ok;
}

bool Toc::isValid() const { return AllValid(m_resources); }

void Toc::serialise(XmlSerializer& writer) const
{
    WriteElement(writer, *this, {}, [&] { WriteEach(writer, m_resources); });
}

// Source and toc may be null here and be supplied later, but until both are present the section is
// not valid.
Section::Section(const String& name, const SourceRef& source, const TocRef& toc)
    : m_toc(toc), m_source(source), m_sectionName(String("name", false), true), m_type(String("type", false), false),
      m_title(String("title", false), false)
{
    setElementName(String("Section", false));
    m_sectionName.set(name);
}

Section::Section(const String& name) : Section(name, SourceRef(), TocRef()) {}

void Section::setSource(const SourceRef& source)
{
    // Null is ignored, so a source once set can be replaced but not cleared; setToc works alike.
    if (source)
        m_source = source;
}

void Section::setToc(const TocRef& toc)
{
    if (toc)
        m_toc = toc;
}

bool Section::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    return ResolveEach({m_source.Object(), m_toc.Object()}, ns) && ok;
}

bool Section::isValid() const
{
    // The handle tests come before the calls through them, so a section with a missing part gives
    // false and no null is followed.
    return m_sectionName.isSet() && m_source && m_source->isValid() && m_toc && m_toc->isValid();
}

void Section::serialise(XmlSerializer& writer) const
{
    WriteElement(writer, *this, {&m_type, &m_sectionName, &m_title}, [&] {
        if (m_source)
            m_source->serialise(writer);
        if (m_toc)
            m_toc->serialise(writer);
    });
}

Sections::Sections() { setElementName(String("Sections", false)); }

// Skips null but, unlike Toc::add, does not look for duplicates.
void Sections::add(const SectionRef& section)
{
    if (section)
        m_sections.push_back(section);
}

// Positions count from 1, so a match in the first slot gives 1, and -1 means none. If names
// repeat, the first one is found.
int Sections::indexOfName(const String& name) const
{
    for (uint32_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i] && m_sections[i]->name().compare(name) == 0)
            return static_cast<int>(i + 1);
    return -1;
}

int Sections::indexOfSource(const String& href) const
{
    // Sections without a source are passed over but still count in the numbering.
    for (uint32_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i] && m_sections[i]->source() && m_sections[i]->source()->href().compare(href) == 0)
            return static_cast<int>(i + 1);
    return -1;
}

bool Sections::resolveName(const XmlNamespaceRef& ns)
{
    bool ok = XmlObject::resolveName(ns);
    return ResolveEach(m_sections, ns) && ok;
}

bool Sections::isValid() const { return AllValid(m_sections); }

void Sections::serialise(XmlSerializer& writer) const
{
    WriteElement(writer, *this, {}, [&] { WriteEach(writer, m_sections); });
}

} // namespace DWFManifest
