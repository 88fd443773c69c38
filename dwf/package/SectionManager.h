#pragma once
// The package writer's book of what the package holds: sections, their tables of contents,
// dependencies, interfaces and properties; it turns them into "manifest.xml" on close.
#include "dwf/foundation/String.h"

struct VARIANT;

namespace DWFWriter {

class SectionDescriptor;

// No virtual destructor: the owner deletes the concrete manager directly.
class SectionManager {
public:
    virtual bool uniqueName(const DWFUtil::String& prefix, DWFUtil::String& name) = 0;
    virtual bool addSection(SectionDescriptor* descriptor) = 0;
    virtual bool addInterface(const DWFUtil::String& objectId, const DWFUtil::String& name,
                              const DWFUtil::String& href) = 0;
    virtual bool addProperty(const DWFUtil::String& name, const DWFUtil::String& value) = 0;
    virtual bool addProperty(const DWFUtil::String& name, const VARIANT& value) = 0;
    virtual bool sectionSource(const DWFUtil::String& directory, DWFUtil::String& sourceHref,
                               DWFUtil::String& title) = 0;
    virtual bool findSectionBySource(const DWFUtil::String& sourceHref, const DWFUtil::String& title,
                                     DWFUtil::String& sourceProvider, DWFUtil::String& directory) = 0;
    virtual bool addDependency(SectionDescriptor* descriptor, SectionDescriptor* dependsOn) = 0;
    virtual bool uniqueResourceName(SectionDescriptor* descriptor, const DWFUtil::String& extension,
                                    DWFUtil::String& name) = 0;
    virtual bool addResource(SectionDescriptor* descriptor, const DWFUtil::String& href,
                             const DWFUtil::String& role, const DWFUtil::String& mime) = 0;
    virtual DWFUtil::String writeManifest() = 0;

    // A section's source objectId given after the section was registered; a manager that
    // writes sources updates the manifest's so it is not lost.
    virtual void sourceObjectIdChanged(SectionDescriptor* /*descriptor*/) {}

    // Takes back a listing made by addResource for a member that did not make it into the
    // package; false when there was none.
    virtual bool removeResource(SectionDescriptor*, const DWFUtil::String& /*href*/, const DWFUtil::String& /*role*/,
                                const DWFUtil::String& /*mime*/)
    {
        return false;
    }

    // Whether the manifest writeManifest makes declares any interface: readers refuse a
    // package that declares none. A manager that cannot tell is taken at its word.
    virtual bool declaresInterface() const { return true; }

protected:
    SectionManager() = default;
    SectionManager(const SectionManager&) = default;
    SectionManager& operator=(const SectionManager&) = default;
    ~SectionManager() = default;
};

} // namespace DWFWriter
