/*
 * Turns XML layout files into widgets held by a WidgetManager. A load first follows the
 * baseLayoutFile links and stacks the file names, then reads the stacked files again and applies
 * them from the deepest base up to the requested one, so a later file can adjust what an earlier
 * one made. Both passes run through file callbacks that find their load in mCallbackMap by the
 * requested path. Applying a file builds its prototypes first and its widgets second, with a table
 * that maps a widget type to the functions that create, copy and read that kind.
 */
#include "Ostra/Graphics/GUI/WidgetHelper.h"

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Ostra {

// Loads in progress, keyed by the requested path. _finishLoad removes an entry, and both read
// callbacks treat a missing one as a load that is gone.
WidgetHelper::LoadMap WidgetHelper::mCallbackMap;
// Prefix that _getTexture puts before a texture name. It is shared by all loads and replaced from
// the root element of each file as that file is applied.
std::string WidgetHelper::texturePath;
// Path of the file being applied, for the messages of _layoutFault. It is empty between files.
std::string WidgetHelper::mCurrentFile;
// Parent of the widget whose attributes are being read, not owned. It is set just around the
// readAttributes call in _createAndUpdateWidget.
Widget* WidgetHelper::mReadingParent = nullptr;

// Gives a kind's attribute reader the parent widget without passing it as an argument. The result
// is null for prototypes, for widgets without a parent and outside a read.
Widget* WidgetHelper::_layoutParent()
{
    return mReadingParent;
}

namespace {

// The user-data key under which every read of a load carries the load's key.
const char* const kLoadKey = "layoutPath";

// Up to `count` floats separated by white space, as "%f %f ..." reads them:
// reading stops at the first one that does not parse. Returns how many parsed.
int scanFloats(char const* text, float* out, int count)
{
    int parsed = 0;
    while (parsed < count) {
        char* end = nullptr;
        float value = std::strtof(text, &end);
        // An end equal to the start means that nothing converted, which also covers the end of the
        // text. "0.5 x" stores one value and returns 1, and out[1] keeps the default the caller
        // gave it.
        if (end == text) {
            break;
        }
        out[parsed++] = value;
        text = end;
    }
    return parsed;
}

// One "%d" from `text`, clamped to the int range; advances `text`. False when
// no number parses.
bool scanInt(char const*& text, int& out)
{
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text, &end, 10);
    if (end == text) {
        return false;
    }
    // strtol saturates at the range of long, which can be wider than int, so the value is clamped
    // again here. 3000000000 becomes INT_MAX with either width of long.
    if (value > INT_MAX) {
        value = INT_MAX;
    } else if (value < INT_MIN) {
        value = INT_MIN;
    }
    out = int(value);
    // Just a successful read moves the cursor, so the caller can go on with the next number from
    // this place.
    text = end;
    return true;
}

}  // namespace

// --- registry ----------------------------------------------------------------------

std::map<WidgetType, WidgetLayoutKind>& WidgetHelper::_kinds()
{
    // Built on first use, so a registration made during static initialisation finds a working
    // table whatever the order of the source files. The map is never deleted, so it also outlives
    // static destruction.
    static std::map<WidgetType, WidgetLayoutKind>* kinds = nullptr;
    if (kinds == nullptr) {
        kinds = new std::map<WidgetType, WidgetLayoutKind>();
        _registerEngineKinds(*kinds);
    }
    return *kinds;
}

// Going through _kinds() puts the engine's entries in first, so a registration for an engine type
// replaces the engine's kind instead of being overwritten by it later.
void WidgetHelper::registerWidgetKind(WidgetType type, WidgetLayoutKind const& kind) { _kinds()[type] = kind; }

// The table is filled once, so an engine kind removed here stays away until it is registered
// again. A type that is not in the table is ignored.
void WidgetHelper::unregisterWidgetKind(WidgetType type) { _kinds().erase(type); }

// The pointer leads into the map and stays valid until that type is unregistered. Registering the
// type again changes the kind behind the same pointer.
WidgetLayoutKind const* WidgetHelper::findWidgetKind(WidgetType type)
{
    auto found = _kinds().find(type);
    return found == _kinds().end() ? nullptr : &found->second;
}

// --- value readers -----------------------------------------------------------------

void WidgetHelper::_layoutFault(xmlNode* node, char const* format, ...)
{
    // Longer messages are cut to 511 characters by vsnprintf, which still ends them with a zero.
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    long line = node != nullptr ? xmlGetLineNo(node) : 0;
    Logger::printf("Ostra", Logger::SV_ERROR, "Layout %s, line %ld: %s; skipped\n", mCurrentFile.c_str(), line,
                   message);
}

bool WidgetHelper::_hasAttribute(xmlNode* node, char const* name)
{
    return node != nullptr && xmlHasProp(node, reinterpret_cast<xmlChar const*>(name)) != nullptr;
}

std::string WidgetHelper::_parseString(xmlNode* node, char const* name)
{
    std::string value;
    XML::getAttributeText(node, name, value);
    return value;
}

std::string WidgetHelper::_parseLocalizedString(xmlNode* node, char const* name)
{
    std::string id = _parseString(node, name);
    return id.empty() ? id : TextManager::getString(id);
}

// Tells a missing attribute from a bad one: missing gives -1, text without a leading number gives
// 0. Callers rely on the -1, for instance to see that a node has no id, parent or priority.
int WidgetHelper::_parseInt(xmlNode* node, char const* name)
{
    if (!_hasAttribute(node, name)) {
        return -1;
    }
    std::string text = _parseString(node, name);
    char const* cursor = text.c_str();
    int value = 0;
    scanInt(cursor, value);
    return value;
}

float WidgetHelper::_parseFloat(xmlNode* node, char const* name)
{
    std::string text = _parseString(node, name);
    float value = 0.0f;
    scanFloats(text.c_str(), &value, 1);
    // strtof accepts "nan" and "inf" and turns overflow such as "1e999" into infinity. Such values
    // stop here, before they can spread through later arithmetic.
    if (!std::isfinite(value)) {
        _layoutFault(node, "%s is not a finite number", name);
        return 0.0f;
    }
    return value;
}

bool WidgetHelper::_parseBool(xmlNode* node, char const* name) { return XML::parseBool(node, name); }

// A missing attribute yields grey, so a caller that needs to know whether a colour was given must
// test _hasAttribute itself.
Color WidgetHelper::_parseColor(xmlNode* node, char const* name)
{
    if (!_hasAttribute(node, name)) {
        return Color::Grey;
    }
    return Color::parseColorFromString(_parseString(node, name));
}

Color WidgetHelper::_parseColorRGBA(xmlNode* node, char const* name)
{
    if (!_hasAttribute(node, name)) {
        return Color::Grey;
    }
    return Color::parseColorFromStringRGBA(_parseString(node, name));
}

// Missing numbers stay 0, so "0.5" reads as (0.5, 0). If either number is not finite the whole
// pair becomes (0, 0), so no half-valid pair gets out.
Vector2 WidgetHelper::_parsePair(xmlNode* node, char const* name)
{
    std::string text = _parseString(node, name);
    float values[2] = {0.0f, 0.0f};
    scanFloats(text.c_str(), values, 2);
    if (!std::isfinite(values[0]) || !std::isfinite(values[1])) {
        _layoutFault(node, "%s is not a pair of finite numbers", name);
        return Vector2(0.0f, 0.0f);
    }
    return Vector2(values[0], values[1]);
}

float WidgetHelper::_parseAspect(xmlNode* node, char const* name) { return XML::parseAspectRatio(node, name); }

Vector2 WidgetHelper::_parseRealWorldToScreen(xmlNode* node, char const* name)
{
    return _parsePair(node, name) * ScreenCoord::sRealScreenConvert;
}

// Reads two relative floats followed by two whole-number offsets and lets ScreenCoord combine
// them. "0.5 0 10 -4" gives relative (0.5, 0) and offset (10, -4). A fraction in an offset ends
// the reading: in "0.5 0 10.5 3" the third number reads as 10, ".5" does not parse as an int, and
// the second offset stays 0.
Vector2 WidgetHelper::_parseScreenCoordToScreen(xmlNode* node, char const* name)
{
    std::string text = _parseString(node, name);
    float relative[2] = {0.0f, 0.0f};
    int offset[2] = {0, 0};
    // As "%f %f %d %d": reading stops at the first number that does not parse.
    char const* cursor = text.c_str();
    int parsed = 0;
    // This repeats the loop of scanFloats because the cursor is needed afterwards, and scanFloats
    // does not hand its end position back.
    while (parsed < 2) {
        char* end = nullptr;
        float value = std::strtof(cursor, &end);
        if (end == cursor) {
            break;
        }
        relative[parsed++] = value;
        cursor = end;
    }
    // The offsets are tried after two good floats, since otherwise the cursor still stands on the
    // text that failed.
    if (parsed == 2 && scanInt(cursor, offset[0])) {
        scanInt(cursor, offset[1]);
    }
    if (!std::isfinite(relative[0]) || !std::isfinite(relative[1])) {
        _layoutFault(node, "%s is not a finite screen coordinate", name);
        return Vector2(0.0f, 0.0f);
    }
    ScreenCoord coord(Vector2(relative[0], relative[1]), Vector2(float(offset[0]), float(offset[1])));
    return coord.toScreen();
}

// An empty name gives a null pointer without asking the texture manager, which would otherwise be
// handed the bare texturePath prefix.
SharedPtr<Texture> WidgetHelper::_getTexture(xmlNode* node, char const* name)
{
    std::string textureName = _parseString(node, name);
    if (textureName.empty()) {
        return SharedPtr<Texture>();
    }
    return TextureManager::getManager()->getTexture(texturePath + textureName, SharedPtr<Callback>(),
                                                    FileManager::PP_USE_TAGS, false);
}

// --- geometry ----------------------------------------------------------------------

Vector2 WidgetHelper::_parseSizeToScreen(xmlNode* node, Widget* widget)
{
    Vector2 size = _parseRealWorldToScreen(node, "sizeMM");
    if (size.X != 0.0f || size.Y != 0.0f) {
        return size;
    }
    size = _parseScreenCoordToScreen(node, "size");
    bool force = _hasAttribute(node, "forceAspect");
    bool keep = _hasAttribute(node, "keepAspect");
    if (!force && !keep) {
        return size;
    }
    float ratio = 1.0f;
    if (force) {
        ratio = _parseAspect(node, "forceAspect");
        // Written as a negated test so that NaN fails it too. The fallback of 1 keeps the division
        // below away from zero.
        if (!(ratio > 0.0f) || !std::isfinite(ratio)) {
            _layoutFault(node, "forceAspect is not a positive ratio");
            ratio = 1.0f;
        }
    }
    // The ratio comes from the widget's present base size and overrides forceAspect. A widget that
    // does not exist yet has no such size, so the ratio stays as it was; after a prototype copy,
    // _copyFromPrototype parses the size again with the widget at hand.
    if (widget != nullptr && _parseBool(node, "keepAspect")) {
        Vector2 base = widget->getBaseSize();
        float kept = base.X / base.Y;
        if (base.Y != 0.0f && kept > 0.0f && std::isfinite(kept)) {
            ratio = kept;
        } else {
            _layoutFault(node, "keepAspect on a widget without a positive width and height");
        }
    }
    // The ratio is width over height, and the basis names the side that is kept. With ratio 2 and
    // size (100, 30), the default basis gives (100, 50) and "height" gives (60, 30).
    std::string basis = StringHelper::toLower(_parseString(node, "aspectBasis"));
    if (basis == "height" || basis == "y") {
        size.X = ratio * size.Y;
    } else {
        size.Y = size.X / ratio;
    }
    return size;
}

// Positions are widget centres, so the widget's own size is needed to line up edges. The rules
// replace one another in order: parent offsets, then a place inside the parent, then justifyWidget
// against the screen. "pos" is added on top of whichever result stands.
Vector2 WidgetHelper::_parsePositionToScreen(xmlNode* node, Widget* parent, Vector2 const& size)
{
    Vector2 position(0.0f, 0.0f);
    if (parent != nullptr) {
        Vector2 parentSize = parent->getSize();
        position = parent->getLocalPosition();
        if (_parseBool(node, "parentSizeOffsetX")) {
            position.X += parentSize.X;
        }
        if (_parseBool(node, "parentSizeOffsetY")) {
            position.Y += parentSize.Y;
        }
        // Half of both widths puts the two boxes edge to edge: a parent 100 wide and a widget 40
        // wide have centres 70 apart.
        if (_parseBool(node, "parentLineUpX")) {
            position.X += (parentSize.X + size.X) * 0.5f;
        }
        if (_parseBool(node, "parentLineUpY")) {
            position.Y += (parentSize.Y + size.Y) * 0.5f;
        }
        Vector2 lower = parent->getWorldPosition() - parentSize * 0.5f;
        if (_hasAttribute(node, "posByParentSize")) {
            position = lower + _parsePair(node, "posByParentSize") * parentSize;
        } else if (_hasAttribute(node, "justifyWidgetByParent")) {
            Vector2 justify = _parsePair(node, "justifyWidgetByParent");
            // The last term shifts the centre so that 0 and 1 put the widget flush inside the
            // parent's edges. With a lower edge at 100, a parent width of 200 and a widget width
            // of 40, justify 0 gives 120, 0.5 gives 200 and 1 gives 280.
            position = lower + justify * parentSize + (Vector2(0.5f, 0.5f) - justify) * size;
        }
    }
    // This assigns the position instead of adding to it, so anything derived from the parent above
    // is dropped.
    if (_hasAttribute(node, "justifyWidget")) {
        Vector2 justify = _parsePair(node, "justifyWidget");
        position = justify * ScreenCoord::sScreenSize + (Vector2(0.5f, 0.5f) - justify) * size;
    }
    return position + _parseScreenCoordToScreen(node, "pos");
}

// Finds widgets already in the manager, from this load or from before it. An unknown id is
// reported, and the widget is then created as if it had no parent.
Widget* WidgetHelper::_extractParent(xmlNode* node, WidgetManager* manager)
{
    int id = _parseInt(node, "parent");
    if (id < 0) {
        return nullptr;
    }
    Widget* parent = manager->getWidget(id);
    // A layout maker's mistake that misplaces widgets: shown in a normal run,
    // on standard error (standard output carries a --level run's result line).
    if (parent == nullptr) {
        Logger::printf("Ostra", Logger::SV_ERROR,
                       "Parent with id [%d] has not yet been loaded. Place parent entry above child entry!", id);
    }
    return parent;
}

// --- loading -----------------------------------------------------------------------

void WidgetHelper::loadWidgetsXML(std::string const& path, WidgetManager* manager, SharedPtr<Callback> done)
{
    if (mCallbackMap.count(path) != 0) {
        // The second request gets no answer: shown in a normal run, as above.
        Logger::printf("Ostra", Logger::SV_ERROR, "Already trying to load widget file: %s\n", path.c_str());
        return;
    }
    // The entry is filled in before the read is issued, because the callback looks the load up by
    // this key.
    LoadPassThroughParams& load = mCallbackMap[path];
    load.manager = manager;
    load.done = done;
    // A requested path that itself carries a platform tag is never found again
    // under the untagged name its files answer to: nothing of it is applied and
    // nothing answers (the entry keeps blocking the path).
    if (PlatformManager::getInstancePtr()->stripPlatformSpecificFilename(path) != path) {
        return;
    }
    // The first read follows the chain and lets the file manager choose a tagged variant of the
    // requested file. Later reads go by exact names.
    _read(path, path, true, true);
}

// Every read of a load carries the requested path as its key, so the callback for a base file,
// whose own path differs, still finds the right entry. followChain selects the pass: collecting
// names or applying files.
void WidgetHelper::_read(std::string const& key, std::string const& file, bool followChain, bool useTags)
{
    PropertyList userData;
    userData.setValueForKey(kLoadKey, Property(key));
    FileManager::getInstancePtr()->readFile(file,
                                            makeCallback(followChain ? &_recurseFileReadCallback : &_fileReadCallback),
                                            userData, useTags ? FileManager::PP_USE_TAGS : FileManager::PP_NO_TAGS);
}

// Compares names without their platform tags, so two variants of one layout count as the same
// file.
bool WidgetHelper::_chainRepeats(LoadPassThroughParams const& load, std::string const& file)
{
    PlatformManager* platform = PlatformManager::getInstancePtr();
    std::string stripped = platform->stripPlatformSpecificFilename(file);
    for (std::string const& earlier : load.filesToRead) {
        if (platform->stripPlatformSpecificFilename(earlier) == stripped) {
            return true;
        }
    }
    return false;
}

// First pass: takes the base name from one file and either reads that base or starts the second
// pass. If A names B and B names C, filesToRead ends as A, B, C. The callback owns the buffer and
// frees it on each path.
void WidgetHelper::_recurseFileReadCallback(void* data)
{
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    std::string key = params->userData[kLoadKey].asString();
    auto found = mCallbackMap.find(key);
    if (found == mCallbackMap.end()) {
        delete[] params->buffer;
        return;
    }
    LoadPassThroughParams& load = found->second;
    std::string base;
    if (params->buffer == nullptr) {
        Logger::missingContent("Ostra", "layout", params->path.c_str());
    } else {
        XMLDocument document(params->buffer, params->length, "Widgets");
        if (document.isLoaded()) {
            base = _parseString(document.getRootNode(), "baseLayoutFile");
        }
        delete[] params->buffer;
    }
    // A file that could not be read is pushed as well. It names no base, so it ends the chain, and
    // the stack is never empty when _applyNext takes from it.
    load.filesToRead.push_back(params->path);
    // A chain that comes back to one of its files would never end.
    if (!base.empty() && _chainRepeats(load, base)) {
        Logger::printf("Ostra", Logger::SV_ERROR,
                       "Layout %s names %s as its base, which is already in its chain; the chain stops there\n",
                       params->path.c_str(), base.c_str());
        base.clear();
    }
    if (!base.empty()) {
        _read(key, base, true, false);
        return;
    }
    _applyNext(key, load);
}

// Takes files from the back, which turns the collecting order A, B, C into C, B, A, bases before
// the files built on them. filesToRead must not be empty.
void WidgetHelper::_applyNext(std::string const& key, LoadPassThroughParams& load)
{
    // Copied because pop_back destroys the element that back() refers to.
    std::string next = load.filesToRead.back();
    load.filesToRead.pop_back();
    _read(key, next, false, false);
}

// Second pass: applies one file, then asks for the next. Nothing here may use load after
// _finishLoad, which erases the entry it refers to.
void WidgetHelper::_fileReadCallback(void* data)
{
    auto* params = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    std::string key = params->userData[kLoadKey].asString();
    auto found = mCallbackMap.find(key);
    if (found == mCallbackMap.end()) {
        delete[] params->buffer;
        return;
    }
    LoadPassThroughParams& load = found->second;
    // Starts as false for each file, so the completion callback hears about the last one, which is
    // the requested file. A base that fails to load does not stop the files above it.
    bool applied = false;
    if (params->buffer != nullptr) {
        XMLDocument document(params->buffer, params->length, "Widgets");
        if (document.isLoaded()) {
            mCurrentFile = params->path;
            _applyLayout(document.getRootNode(), load);
            mCurrentFile.clear();
            applied = true;
        }
        delete[] params->buffer;
    }
    if (load.filesToRead.empty()) {
        _finishLoad(key, applied);
        return;
    }
    _applyNext(key, load);
}

void WidgetHelper::_finishLoad(std::string const& key, bool applied)
{
    auto found = mCallbackMap.find(key);
    if (found == mCallbackMap.end()) {
        return;
    }
    // The entry goes first, so a completion callback may load the path again.
    SharedPtr<Callback> done = found->second.done;
    _clearPrototypes(found->second);
    mCallbackMap.erase(found);
    if (done.get() != nullptr) {
        // The callback receives the address of a local bool, which is valid for the duration of
        // the call and must not be kept.
        done->invoke(&applied);
    }
}

// The load owns its prototypes. They are shared by the files of its chain and are not handed to
// the manager.
void WidgetHelper::_clearPrototypes(LoadPassThroughParams& load)
{
    for (auto& entry : load.prototypes) {
        delete entry.second;
    }
    load.prototypes.clear();
}

void WidgetHelper::_applyLayout(xmlNode* root, LoadPassThroughParams& load)
{
    texturePath = _parseString(root, "texturePath");
    Logger::printf("Ostra", Logger::SV_DEBUG, "root element: %s\n", reinterpret_cast<char const*>(root->name));
    // A full pass over the prototypes comes first, so a widget may use a prototype that stands
    // further down in the file.
    _createAndUpdateWidgetPrototypes(root, load);
    Logger::printf("Ostra", Logger::SV_DEBUG, "WidgetHelper loadWidgetsXML - parsing widgets\n");
    for (xmlNode* node = root->children; node != nullptr; node = node->next) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "node name: %s\n", reinterpret_cast<char const*>(node->name));
        if (!XML::isElement(node, "Widget")) {
            continue;
        }
        Logger::printf("Ostra", Logger::SV_DEBUG, "WidgetHelper loadWidgetsXML - found widget");
        WidgetType type;
        if (!_readType(node, type)) {
            continue;
        }
        Widget* parent = _extractParent(node, load.manager);
        Widget* widget = _createBaseWidget(node, load, parent, type);
        // Non-null means newly made. A widget that was only updated is already linked in the
        // manager and must not be added a second time.
        if (widget != nullptr) {
            int priority = _parseInt(node, "priority");
            // The widget is added before the next node is read, which is what lets a later node
            // name it as its parent.
            load.manager->addWidget(widget, priority < 0 ? 0 : priority);
        }
    }
}

bool WidgetHelper::_readType(xmlNode* node, WidgetType& type)
{
    std::string name = _parseString(node, "type");
    if (!Widget::getWidgetTypeFromString(name, type)) {
        _layoutFault(node, "<%s> has no known type (\"%s\")", reinterpret_cast<char const*>(node->name),
                     name.c_str());
        return false;
    }
    return true;
}

// Prototypes are known by name for the whole load, so a file can adjust a prototype from its base
// by repeating the name. A prototype built on another one must come after it.
void WidgetHelper::_createAndUpdateWidgetPrototypes(xmlNode* root, LoadPassThroughParams& load)
{
    for (xmlNode* node = root->children; node != nullptr; node = node->next) {
        if (!XML::isElement(node, "WidgetPrototype")) {
            continue;
        }
        std::string name = _parseString(node, "name");
        Logger::printf("Ostra", Logger::SV_DEBUG, "Loading widget prototype: %s\n", name.c_str());
        WidgetType type;
        if (!_readType(node, type)) {
            continue;
        }
        Widget* existing = nullptr;
        auto found = load.prototypes.find(name);
        if (found != load.prototypes.end()) {
            existing = found->second;
            // Changing the type would mean replacing the object, so the node is skipped and the
            // earlier prototype stays as it was.
            if (existing->getWidgetType() != type) {
                _layoutFault(node, "prototype \"%s\" was made earlier with another type", name.c_str());
                continue;
            }
        }
        bool isNew = false;
        Widget* prototype = _createAndUpdateWidget(node, load, existing, nullptr, type, -1, true, isNew);
        if (prototype != nullptr && isNew) {
            load.prototypes[name] = prototype;
        }
    }
}

// Returns a widget only if it was created here, and the caller then has to place it. An update and
// a failure both return null. Without an id the lookup is skipped, so such a node creates a new
// widget each time.
Widget* WidgetHelper::_createBaseWidget(xmlNode* node, LoadPassThroughParams& load, Widget* parent, WidgetType type)
{
    int id = _parseInt(node, "id");
    Widget* existing = id >= 0 ? load.manager->getWidget(id) : nullptr;
    bool isNew = false;
    Widget* widget = _createAndUpdateWidget(node, load, existing, parent, type, id, false, isNew);
    return isNew ? widget : nullptr;
}

// Shared path for widgets and prototypes: work out the geometry, find or create the object, copy a
// prototype onto a new one, run the kind's reader, then apply the common attributes. isNew tells
// the caller whether it now owns the result.
Widget* WidgetHelper::_createAndUpdateWidget(xmlNode* node, LoadPassThroughParams& load, Widget* existing,
                                             Widget* parent, WidgetType type, int id, bool isPrototype, bool& isNew)
{
    isNew = false;
    if (existing != nullptr && existing->getWidgetType() != type) {
        Logger::printf("Ostra", Logger::SV_ERROR,
                       "Error: trying to override a widget using a different widget type!!\n");
        return nullptr;
    }
    // A prototype's geometry never depends on a widget or a parent.
    Vector2 size = _parseSizeToScreen(node, isPrototype ? nullptr : existing);
    Vector2 position = _parsePositionToScreen(node, parent, size);
    if (existing != nullptr) {
        // An existing widget keeps its place and size unless the node states them, since the
        // values computed above fall back to defaults.
        if (_hasAttribute(node, "pos")) {
            existing->setLocalPosition(position);
        }
        if (_hasAttribute(node, "size")) {
            existing->setBaseSize(size);
        }
    }

    Widget* prototype = nullptr;
    std::string prototypeName = _hasAttribute(node, "prototype") ? _parseString(node, "prototype") : "NONE";
    auto found = load.prototypes.find(prototypeName);
    // The second test keeps a prototype that is being updated from serving as its own source.
    if (found != load.prototypes.end() && found->second != existing) {
        prototype = found->second;
    }

    WidgetLayoutKind const* kind = findWidgetKind(type);
    Widget* widget = existing;
    // Without a usable kind nothing can be created, but an existing widget still gets the common
    // attributes below.
    if (kind == nullptr || !kind->create) {
        if (existing == nullptr) {
            if (type != WT_MANIPULATOR) {
                _layoutFault(node, "no widget kind is registered for type %u", unsigned(type));
            }
            return nullptr;
        }
    } else {
        if (widget == nullptr) {
            widget = kind->create(id, position, size);
            isNew = true;
            _copyFromPrototype(node, widget, prototype, parent, *kind);
        }
        // Readers run one at a time and never load layouts themselves.
        mReadingParent = isPrototype ? nullptr : parent;
        bool readable = !kind->readAttributes || kind->readAttributes(node, *widget);
        mReadingParent = nullptr;
        if (!readable) {
            _layoutFault(node, "widget %d of type %u has attributes it cannot use", id, unsigned(type));
            // A new widget has no other owner yet and is deleted here. An existing one belongs to
            // the manager or to the prototype map and stays alive. Clearing isNew keeps the
            // callers from storing the deleted one.
            if (isNew) {
                delete widget;
                isNew = false;
            }
            return nullptr;
        }
    }
    _updateBaseWidget(node, widget);
    return widget;
}

// Runs for new widgets, before the kind's reader, so attributes of the node override what the
// prototype supplied.
void WidgetHelper::_copyFromPrototype(xmlNode* node, Widget* widget, Widget* prototype, Widget* parent,
                                      WidgetLayoutKind const& kind)
{
    if (prototype == nullptr) {
        return;
    }
    if (widget->getWidgetType() != prototype->getWidgetType()) {
        Logger::printf("Ostra", Logger::SV_ERROR,
                       "Error! widget and its prototype are different types: %d is %d, prototype is %d\n",
                       widget->getWidgetNameAsInt(), int(widget->getWidgetType()), int(prototype->getWidgetType()));
        return;
    }
    // The name holds the id by which the manager finds the widget, so it is saved before the copy
    // and put back after it.
    std::string name = widget->getName();
    if (!kind.copy || !kind.copy(*widget, *prototype)) {
        _layoutFault(node, "the prototype cannot be copied onto widget %s", name.c_str());
        return;
    }
    widget->setName(name);
    // Geometry is worked out a second time because keepAspect can now use the base size the widget
    // has after the copy.
    Vector2 size = _parseSizeToScreen(node, widget);
    Vector2 position = _parsePositionToScreen(node, parent, size);
    if (_hasAttribute(node, "pos")) {
        widget->setLocalPosition(position);
    }
    if (_hasAttribute(node, "size")) {
        widget->setBaseSize(size);
    }
}

// Applies attributes common to all kinds, last of all, and touches just those present, so values
// from a prototype or a base file survive.
void WidgetHelper::_updateBaseWidget(xmlNode* node, Widget* widget)
{
    if (_hasAttribute(node, "visible")) {
        widget->setVisible(_parseBool(node, "visible"));
    }
    if (_hasAttribute(node, "enabled")) {
        widget->setEnabled(_parseBool(node, "enabled"));
    }
    if (_hasAttribute(node, "orientation")) {
        std::string text = StringHelper::toLower(_parseString(node, "orientation"));
        // Any text that is not one of the three names below leaves this default in place.
        WidgetOrientation orientation = WO_PORTRAIT_UP;
        if (text == "portrait_down") {
            orientation = WO_PORTRAIT_DOWN;
        } else if (text == "landscape_up") {
            orientation = WO_LANDSCAPE_UP;
        } else if (text == "landscape_down") {
            orientation = WO_LANDSCAPE_DOWN;
        }
        widget->setOrientation(orientation);
    }
    if (_hasAttribute(node, "layer")) {
        int layer = _parseInt(node, "layer");
        // A negative layer becomes 1, while text without a number reads as 0 and is kept as layer
        // 0.
        widget->setLayer(layer < 0 ? 1 : layer);
    }
}

}  // namespace Ostra
