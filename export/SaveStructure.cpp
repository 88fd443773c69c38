/*
 * Attributes are stored on the node they are put on, and the first block requested from that node
 * turns them into the page's scale, offsets and extents. Crop, resolution and direction must
 * therefore arrive before that block, since page setup takes effect at most once per node.
 * Export-wide state such as the page count, colour rules and layer table is copied down into each
 * nested node, and a change made in a child does not travel back to its parent. The target is one
 * shared object, so the scale and offsets written there are what the vector blocks later convert
 * their coordinates with.
 */
#include "export/SaveStructure.h"

#include <cstring>
#include <string>

#include "export/SaveRasterData.h"
#include "export/SaveVectorData.h"
#include "filter/ImportTruncate.h"
#include "platform/com/WideText.h"

namespace {

// Folds only A to Z, so the result does not depend on the locale. The length test comes first and
// keeps b[i] inside its string.
bool equalNoCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

const com::InterfaceEntry* CTsSaveStructure::Interfaces(size_t& count)
{
    return TsSaveInterfaces<CTsSaveStructure, ITsSaveStructure>(IID_ITsSaveStructure, count);
}

// The target is kept as a plain pointer with no reference taken, so it must outlive its use by
// this node and by the nodes and blocks made from it.
int CTsSaveStructure::SetExport(CExport* target)
{
    m_target = target;
    return target ? 0 : 1;
}

int CTsSaveStructure::SetDescriptor(ITsDescriptorNative* descriptor)
{
    TsHold(m_descriptor, descriptor);
    return descriptor ? 0 : 1;
}

int CTsSaveStructure::SetLayers(ITsLayers* layers)
{
    TsHold(m_layers, layers);
    return layers ? 0 : 1;
}

// "Layers" matches in any letter case, the other names only as spelled here. Unknown names and
// values that give no number change nothing and still answer S_OK.
HRESULT CTsSaveStructure::PutAttribute(BSTR Name, VARIANT Value)
{
    if (!Name)
        return S_OK;
    return TsSaveGuard([&] {
        const std::string name = com::Utf8FromWide(com::WideView(Name));
        if (equalNoCase(name, "Layers")) {
            // Anything but an object counts as no table at all, never as a pointer.
            ITsLayers* layers = TsVariantInterface<ITsLayers>(Value, IID_ITsLayers);
            // The reference that came with layers moves into m_layers, or is released when that
            // table is already held; otherwise each repeated put would leave one reference too
            // many.
            if (layers != m_layers.Get())
                *m_layers.Out() = layers;
            else if (layers)
                layers->Release();
            return S_OK;
        }
        if (name == "DirectionY") {
            LONG direction = 0;
            if (TsVariantLong(Value, direction)) {
                // VARIANT_TRUE is -1 and VARIANT_FALSE is 0. A value of 1 therefore turns the flip
                // off without touching m_rasterYUp, which stays set once it has been set.
                if (direction == VARIANT_TRUE)
                    m_rasterYUp = true;
                m_flipY = direction == VARIANT_FALSE;
            }
            return S_OK;
        }
        double value = 0.0;
        if (!TsVariantNumber(Value, value))
            return S_OK;
        if (name == "CropMinX")
            m_cropMinX = value;
        else if (name == "CropMinY")
            m_cropMinY = value;
        else if (name == "CropMaxX")
            m_cropMaxX = value + 1.0;
        else if (name == "CropMaxY") {
            // The value names the last unit inside the page, so the edge lies one further: 99
            // gives 100. m_pageHeight keeps the 99, so that the flip 99 - y sends 0 to 99 and 99
            // to 0.
            m_cropMaxY = value + 1.0;
            m_pageHeight = value;
        } else if (name == "LpiX")
            m_lpiX = value;
        else if (name == "LpiY")
            m_lpiY = value;
        else if (name == "OriginalScaling")
            m_originalScaling = value;
        else if (name == "OriginalTranslationX")
            m_translationX = value;
        else if (name == "OriginalTranslationY")
            m_translationY = value;
        return S_OK;
    });
}

// Runs on the parent before a container is made. The first pending container has no earlier page
// to end and only clears the flag. With m_pages at 1 the next one becomes a continuation of the
// same page; with m_pages at 3 it ends the page before it.
HRESULT CTsSaveStructure::ApplyPageRule()
{
    if (m_pages == 1 && !m_firstPagePending)
        m_continuation = true;
    if (m_firstPagePending) {
        m_firstPagePending = false;
        return S_OK;
    }
    if (!m_continuation && m_target)
        return m_target->EndPage();
    return S_OK;
}

// The crop box is shifted in place. A second run would read the shifted box and could overwrite
// the target's offsets with 0, which m_pageSetUp prevents.
void CTsSaveStructure::SetUpPage()
{
    if (m_pageSetUp || m_continuation || !m_target)
        return;
    LONG offsetX = 0;
    LONG offsetY = 0;
    // X moves for a minimum of either sign, Y only for a negative one. A minimum of -10 gives
    // offset 10 and turns a maximum of 100 into 110; a minimum X of 25 gives -25 and puts the left
    // edge at 0.
    if (m_cropMinX != 0.0)
        offsetX = ImportTruncate32(-m_cropMinX);
    if (m_cropMinY < 0.0)
        offsetY = ImportTruncate32(-m_cropMinY);
    m_cropMinX += offsetX;
    m_cropMaxX += offsetX;
    m_cropMinY += offsetY;
    m_cropMaxY += offsetY;
    m_target->m_offsetX = offsetX;
    m_target->m_offsetY = offsetY;

    // A scale of 0 would divide every coordinate by zero: the next rule serves instead.
    double scale = 0.0;
    if (m_userDpi != 0.0)
        scale = m_userDpi / 1000.0 * m_originalScaling;
    // A user DPI of 300 at scaling 1.0 gives 0.3. Without one, an LpiX of 200 gives 0.2, and with
    // neither the scale is 1.0.
    if ((scale == 0.0 || !std::isfinite(scale)) && m_lpiX != 0.0)
        scale = m_lpiX / 1000.0;
    if (scale == 0.0 || !std::isfinite(scale))
        scale = 1.0;
    m_target->m_scale = scale;
    // The extents are divided by the same scale as the points drawn later, so both share one unit:
    // an edge at 600 with scale 0.3 is passed as 2000.
    m_target->SetPageExtents(m_cropMinX / scale, m_cropMinY / scale, m_cropMaxX / scale, m_cropMaxY / scale);
    m_pageSetUp = true;
}

// The query gives the caller its own reference, and Release gives up the one held since Create.
// configure runs in between, while the object still exists even if the query failed.
template <class T, class Configure>
HRESULT CTsSaveStructure::MakeObject(IUnknown** SaveObject, Configure configure)
{
    com::Object<T>* object = nullptr;
    HRESULT hr = com::Object<T>::Create(&object);
    if (!object)
        return hr;
    hr = object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(SaveObject));
    configure(*object);
    object->Release();
    return hr;
}

HRESULT CTsSaveStructure::CreateObject(TS_OBJECT_TYPE ObjectType, VARIANT, ITsDescriptorNative* Descriptor,
                                       IUnknown** SaveObject)
{
    if (!SaveObject)
        return E_POINTER;
    return TsSaveGuard([&]() -> HRESULT {
        switch (ObjectType) {
        case TS_DOCUMENT:
        case TS_CONTENTS:
        case TS_CONTAINER: {
            // A page that failed to end is reported at once; the close reports it again.
            if (ObjectType == TS_CONTAINER && FAILED(ApplyPageRule()))
                return E_FAIL;
            // The copy is taken after ApplyPageRule, so the child sees the updated page flags.
            // Crop, LPI and direction are not copied: the child starts from defaults and sets up
            // its page from its own attributes.
            return MakeObject<CTsSaveStructure>(SaveObject, [&](CTsSaveStructure& child) {
                child.m_target = m_target;
                child.m_userDpi = m_userDpi;
                child.m_originalScaling = m_originalScaling;
                TsHold(child.m_descriptor, Descriptor);
                child.m_pages = m_pages;
                child.m_firstPagePending = m_firstPagePending;
                child.m_continuation = m_continuation;
                child.m_keepDrawColors = m_keepDrawColors;
                child.m_monoColor = m_monoColor;
                child.m_useMonoColor = m_useMonoColor;
                TsHold(child.m_layers, m_layers.Get());
            });
        }
        case TS_RASTER_BLOCK: {
            SetUpPage();
            return MakeObject<CTsSaveRasterData>(SaveObject, [&](CTsSaveRasterData& raster) {
                raster.Configure(m_target, Descriptor, m_continuation, m_rasterYUp);
            });
        }
        case TS_VECTOR_BLOCK:
        case TS_VECTOR_BLOCKD: {
            SetUpPage();
            TsVectorSettings settings;
            settings.target = m_target;
            settings.descriptor = Descriptor;
            settings.layers = m_layers.Get();
            settings.skip = m_continuation;
            settings.keepDrawColors = m_keepDrawColors;
            settings.useMonoColor = m_useMonoColor;
            settings.monoColor = m_monoColor;
            // settings is captured by reference, so the flipY and pageHeight assigned below still
            // reach Configure, which runs later inside MakeObject. The TS_VECTOR_BLOCKD branch
            // leaves both at the defaults of TsVectorSettings.
            const auto configure = [&settings](CTsSaveVectorCore& vector) { vector.Configure(settings); };
            if (ObjectType == TS_VECTOR_BLOCK) {
                settings.flipY = m_flipY;
                settings.pageHeight = m_pageHeight;
                return MakeObject<CTsSaveVectorData>(SaveObject, configure);
            }
            return MakeObject<CTsSaveVectorDataD>(SaveObject, configure);
        }
        default: return E_INVALIDARG;
        }
    });
}
