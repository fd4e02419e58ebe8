// Ostra::WidgetHelper — the layout loader: fills a screen's WidgetManager from a
// layout file, and the registry of widget kinds it makes widgets with.
//
// A layout file is XML with the root "Widgets" (attributes "texturePath", the
// prefix of every texture name in the file, and "baseLayoutFile", a layout
// applied first). Its children, in document order:
//   <WidgetPrototype name=".." type="WT_.." .../>  a named widget that is never
//       shown; later widgets (of this file or of the layouts applied after it)
//       start from it with prototype="name". All prototypes of a file are made
//       before its widgets.
//   <Widget type="WT_.." id=".." priority=".." parent=".." prototype=".." .../>
//       one widget. A widget whose id the manager already holds is updated in
//       place (position and size only when the element gives "pos" or "size"),
//       which is how a layout overrides its base.
// Every widget reads the geometry attributes (sizeMM, size, forceAspect,
// keepAspect, aspectBasis, pos, parentSizeOffsetX/Y, parentLineUpX/Y,
// posByParentSize, justifyWidgetByParent, justifyWidget), then its kind's own
// attributes, then the base attributes (visible, enabled, orientation, layer).
//
// Kinds: the loader knows widget kinds only through the registry
// (registerWidgetKind, WidgetLayoutKind.h). The engine's kinds are registered
// on first use; a kind without a registration (WT_MANIPULATOR) makes nothing.
//
// Loading reads through the FileManager and is asynchronous in form: `done` is
// invoked once at the end with a bool* (true when the requested file was read
// and parsed). With the built-in file sources everything, `done` included,
// happens inside loadWidgetsXML; callers still do their look-ups in `done`.
// Each load keeps its own chain and prototypes, so loads of different files
// never mix; the prototypes are deleted when the load ends.
//
// Layouts are content, so faults in them never stop the program: a file
// missing or not a "Widgets" document is skipped (a missing requested file
// makes `done` get false), a base chain that comes back to a file already in
// it stops there, and an element or attribute that cannot be used is logged
// with its file and line and skipped. Everything runs on the main thread.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/GUI/WidgetLayoutKind.h"
#include "Ostra/Graphics/GUI/WidgetTypes.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"

#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

namespace Ostra {

class WidgetManager;

class WidgetHelper {
public:
    // One load in progress, in mCallbackMap under the requested path; every
    // read of the load carries that path in its user data.
    struct LoadPassThroughParams {
        WidgetManager* manager = nullptr;       // not owned
        SharedPtr<Callback> done;               // may be empty
        std::vector<std::string> filesToRead;   // the chain found so far: requested file, its base, ...
        std::map<std::string, Widget*> prototypes;  // owned until the load ends
    };

    // Applies the layout at `path` (and its chain of bases, deepest first) to
    // `manager`, which must outlive the load, then invokes `done` with a bool*.
    // A second request for a path still loading prints "Already trying to load
    // widget file: %s\n" and is dropped (its `done` is never invoked). The
    // load's entry is gone before `done` runs, so `done` may load it again.
    static void loadWidgetsXML(std::string const& path, WidgetManager* manager, SharedPtr<Callback> done);

    // Makes `type` known to the loader, replacing an earlier registration.
    static void registerWidgetKind(WidgetType type, WidgetLayoutKind const& kind);
    // Forgets the registration of `type` (layouts then make nothing of it).
    static void unregisterWidgetKind(WidgetType type);
    // The registration of `type`, or null.
    static WidgetLayoutKind const* findWidgetKind(WidgetType type);

    // The prefix put before texture names; set from each file's root as the
    // file is applied and kept afterwards.
    static std::string texturePath;

    // --- value readers, for the loader and the kinds' attribute readers -------
    // Values that do not parse read as documented; non-finite numbers are
    // layout faults (logged) and read as 0.

    static bool _hasAttribute(xmlNode* node, char const* name);
    // The attribute's text; empty when absent.
    static std::string _parseString(xmlNode* node, char const* name);
    // The text looked up in the text tables; empty when absent or empty.
    static std::string _parseLocalizedString(xmlNode* node, char const* name);
    // "%d"; -1 when absent, 0 when it does not parse; clamped to the int range.
    static int _parseInt(xmlNode* node, char const* name);
    // "%f"; 0 when absent or not a number.
    static float _parseFloat(xmlNode* node, char const* name);
    // XML::parseBool: "true"/"yes" in three cases; false otherwise.
    static bool _parseBool(xmlNode* node, char const* name);
    // "r g b", alpha 255; Color::Grey when absent.
    static Color _parseColor(xmlNode* node, char const* name);
    // "r g b a"; Color::Grey when absent.
    static Color _parseColorRGBA(xmlNode* node, char const* name);
    // "%f %f"; missing numbers read 0.
    static Vector2 _parsePair(xmlNode* node, char const* name);
    // XML::parseAspectRatio ("W:H" or one float); 0 when absent, not finite for a zero height.
    static float _parseAspect(xmlNode* node, char const* name);
    // Millimetres "%f %f" times ScreenCoord::sRealScreenConvert.
    static Vector2 _parseRealWorldToScreen(xmlNode* node, char const* name);
    // "rx ry ox oy": fractions of ScreenCoord::sScreenSize plus whole units;
    // each missing number reads 0.
    static Vector2 _parseScreenCoordToScreen(xmlNode* node, char const* name);
    // The texture named by the attribute, with texturePath before it; empty for
    // an empty or absent name.
    static SharedPtr<Texture> _getTexture(xmlNode* node, char const* name);
    // Logs a fault in the element (file and line) at SV_ERROR; the caller skips
    // what it could not use.
    static void _layoutFault(xmlNode* node, char const* format, ...) __attribute__((format(printf, 2, 3)));

    // --- the loader's steps ------------------------------------------------------

    // Size from the geometry attributes; `widget` (may be null) for keepAspect.
    static Vector2 _parseSizeToScreen(xmlNode* node, Widget* widget);
    // Position from the geometry attributes; `parent` may be null.
    static Vector2 _parsePositionToScreen(xmlNode* node, Widget* parent, Vector2 const& size);
    // While a kind's attribute reader runs: the widget the element names as
    // its "parent" (geometry only; null for prototypes and top-level elements).
    static Widget* _layoutParent();
    // The widget named by "parent" in the manager, or null (logged when missing).
    static Widget* _extractParent(xmlNode* node, WidgetManager* manager);

    // File manager answers; public only so callbacks can reach them.
    static void _recurseFileReadCallback(void* data);
    static void _fileReadCallback(void* data);

private:
    WidgetHelper() = delete;

    typedef std::map<std::string, LoadPassThroughParams> LoadMap;

    // Reads `file` for the load `key`, to follow its chain or to apply it.
    static void _read(std::string const& key, std::string const& file, bool followChain, bool useTags);
    // Reads the last file of the chain still to apply, taking it off the chain.
    static void _applyNext(std::string const& key, LoadPassThroughParams& load);
    // True when `file` (platform tag stripped) is already in the chain.
    static bool _chainRepeats(LoadPassThroughParams const& load, std::string const& file);
    static void _applyLayout(xmlNode* root, LoadPassThroughParams& load);
    static void _createAndUpdateWidgetPrototypes(xmlNode* root, LoadPassThroughParams& load);
    static Widget* _createBaseWidget(xmlNode* node, LoadPassThroughParams& load, Widget* parent, WidgetType type);
    // Makes (returns it, isNew true) or updates (`existing`) one widget; null
    // when the element is skipped.
    static Widget* _createAndUpdateWidget(xmlNode* node, LoadPassThroughParams& load, Widget* existing,
                                          Widget* parent, WidgetType type, int id, bool isPrototype, bool& isNew);
    static void _copyFromPrototype(xmlNode* node, Widget* widget, Widget* prototype, Widget* parent,
                                   WidgetLayoutKind const& kind);
    static void _updateBaseWidget(xmlNode* node, Widget* widget);
    static bool _readType(xmlNode* node, WidgetType& type);
    static void _clearPrototypes(LoadPassThroughParams& load);
    static void _finishLoad(std::string const& key, bool applied);
    // The registry, with the engine's kinds put in on first use.
    static std::map<WidgetType, WidgetLayoutKind>& _kinds();
    // Defined beside the kinds (WidgetLayoutKinds.cpp), not in the loader.
    static void _registerEngineKinds(std::map<WidgetType, WidgetLayoutKind>& kinds);

    static LoadMap mCallbackMap;
    static std::string mCurrentFile;  // the file being applied, for fault messages
    static Widget* mReadingParent;    // see _layoutParent
};

}  // namespace Ostra
