// The operation's GObject side. Its properties come from the offered filter (an integer property of
// each parameter, a boolean of each channel switch); it works on R'G'B'A u8, or R'G'B' u8 for input
// without alpha, so that a GIMP layer of 8-bit sRGB reaches it unconverted and babl converts
// any other format to these bytes and back. GEGL calls process on its own threads: a point
// operation's with a chunk of pixels, an area operation's (a neighbourhood filter's) with a
// region of the output, whose input GEGL gives with the filter's reach around it.
#include "operation.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "adjust_chunk.h"

namespace geglop {

namespace {

// Room for the parent of either kind of operation, point or area filter.
struct OpClass {
    union {
        GeglOperationPointFilterClass point;
        GeglOperationAreaFilterClass area;
    } parent;
    const OfferedFilter* offered;
};

struct Op {
    union {
        GeglOperationPointFilter point;
        GeglOperationAreaFilter area;
    } parent;
    Values values;
    // The table route's tables of the current values, made in prepare.
    std::optional<ColourTables> tables;
    Values tablesOf;
};

const OfferedFilter& OfferedFilterOf(gpointer self) {
    return *reinterpret_cast<OpClass*>(G_TYPE_INSTANCE_GET_CLASS(self, G_TYPE_OBJECT, GTypeClass))
                ->offered;
}

Op& OpOf(gpointer self) {
    return *reinterpret_cast<Op*>(self);
}

// Property ids count from 1, in the offered filter's order.
void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec*) {
    const Property& p = OfferedFilterOf(object).properties[id - 1];
    OpOf(object).values[id - 1] =
        p.kind == Property::Kind::integer ? g_value_get_int(value) : g_value_get_boolean(value);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec*) {
    const Property& p = OfferedFilterOf(object).properties[id - 1];
    const int32_t v = OpOf(object).values[id - 1];
    if (p.kind == Property::Kind::integer)
        g_value_set_int(value, v);
    else
        g_value_set_boolean(value, v != 0);
}

bool Takes(const OfferedFilter& offered, int32_t channels) {
    return std::find(offered.channelCounts.begin(), offered.channelCounts.end(), channels) !=
           offered.channelCounts.end();
}

// GEGL's bytes for the filter: with alpha when the input has it, unless a neighbourhood filter
// takes no four-byte pixels (a point operation keeps alpha itself).
const char* FormatName(GeglOperation* operation, const OfferedFilter& offered) {
    const Babl* source = gegl_operation_get_source_format(operation, "input");
    bool alpha = source == nullptr || babl_format_has_alpha(source);
    if (offered.route == Route::region) alpha = alpha ? Takes(offered, 4) : !Takes(offered, 3);
    return alpha ? "R'G'B'A u8" : "R'G'B' u8";
}

int32_t Reach(const OfferedFilter& offered, const Op& op) {
    return std::max(0, ValueOf(offered, op.values, offered.reachKey));
}

void Prepare(GeglOperation* operation) {
    const OfferedFilter& offered = OfferedFilterOf(operation);
    Op& op = OpOf(operation);
    const Babl* space = gegl_operation_get_source_space(operation, "input");
    const Babl* format = babl_format_with_space(FormatName(operation, offered), space);
    gegl_operation_set_format(operation, "input", format);
    gegl_operation_set_format(operation, "output", format);
    if (offered.route == Route::region) {
        GeglOperationAreaFilter& area = op.parent.area;
        area.left = area.right = area.top = area.bottom = Reach(offered, op);
    }
    if (offered.route != Route::table || (op.tables && op.tablesOf == op.values)) return;
    try {
        op.tables = TablesOnRamp(offered, op.values);
        op.tablesOf = op.values;
    } catch (const std::exception& e) {
        op.tables.reset();
        g_warning("%s: %s", offered.opName.c_str(), e.what());
    }
}

// A neighbourhood filter keeps the image's size: GEGL's area operations would grow it by the
// reach.
GeglRectangle ImageBounds(GeglOperation* operation) {
    const GeglRectangle* input = gegl_operation_source_get_bounding_box(operation, "input");
    return input ? *input : GeglRectangle{0, 0, 0, 0};
}

// The region with the filter's reach around it, inside the image, through the plug-in, which
// sees the image's own edges where the region meets them.
gboolean ProcessRegion(GeglOperation* operation, GeglBuffer* input, GeglBuffer* output,
                       const GeglRectangle* result, gint) {
    const OfferedFilter& offered = OfferedFilterOf(operation);
    const Op& op = OpOf(operation);
    const Babl* format = gegl_operation_get_format(operation, "output");
    const int n = babl_format_get_bytes_per_pixel(format);
    const int reach = Reach(offered, op);
    GeglRectangle region = {result->x - reach, result->y - reach, result->width + 2 * reach,
                            result->height + 2 * reach};
    const GeglRectangle image = ImageBounds(operation);
    gegl_rectangle_intersect(&region, &region, &image);
    std::vector<uint8_t> pixels(static_cast<size_t>(region.width) * region.height * n);
    gegl_buffer_get(input, &region, 1.0, format, pixels.data(), GEGL_AUTO_ROWSTRIDE,
                    GEGL_ABYSS_NONE);
    try {
        AdjustRegion(offered, op.values, pixels, region.width, region.height, n);
    } catch (const std::exception& e) {
        g_warning("%s: %s", offered.opName.c_str(), e.what());
        return FALSE;
    }
    const size_t first =
        (static_cast<size_t>(result->y - region.y) * region.width + (result->x - region.x)) * n;
    gegl_buffer_set(output, result, 0, format, pixels.data() + first,
                    static_cast<gint>(region.width) * n);
    return TRUE;
}

gboolean Process(GeglOperation* operation, void* in, void* out, glong samples, const GeglRectangle*,
                 gint) {
    const OfferedFilter& offered = OfferedFilterOf(operation);
    const Op& op = OpOf(operation);
    const Babl* format = gegl_operation_get_format(operation, "output");
    const Chunk chunk{static_cast<const uint8_t*>(in), static_cast<uint8_t*>(out), samples,
                      babl_format_get_bytes_per_pixel(format)};
    if (offered.route == Route::filterCore) return AdjustWithFilterCore(offered, op.values, chunk);
    if (!op.tables) return FALSE;
    AdjustWithTables(*op.tables, chunk);
    return TRUE;
}

void InstallProperties(GObjectClass* object_class, const OfferedFilter& offered) {
    constexpr auto kFlags =
        static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_CONSTRUCT | GEGL_PARAM_PAD_INPUT);
    guint id = 1;
    for (const Property& p : offered.properties) {
        GParamSpec* pspec =
            p.kind == Property::Kind::integer
                ? gegl_param_spec_int(p.name.c_str(), p.label.c_str(), p.blurb.c_str(), p.min,
                                      p.max, p.fallback, p.min, p.max, 1.0, kFlags)
                : g_param_spec_boolean(p.name.c_str(), p.label.c_str(), p.blurb.c_str(),
                                       p.fallback != 0, kFlags);
        g_object_class_install_property(object_class, id++, pspec);
    }
}

void ClassInit(gpointer klass, gpointer data) {
    const auto& offered = *static_cast<const OfferedFilter*>(data);
    reinterpret_cast<OpClass*>(klass)->offered = &offered;
    auto* object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = SetProperty;
    object_class->get_property = GetProperty;
    auto* operation_class = GEGL_OPERATION_CLASS(klass);
    operation_class->prepare = Prepare;
    operation_class->threaded = TRUE;
    operation_class->want_in_place = offered.route != Route::region;
    operation_class->opencl_support = FALSE;
    if (offered.route == Route::region) {
        operation_class->get_bounding_box = ImageBounds;
        GEGL_OPERATION_FILTER_CLASS(klass)->process = ProcessRegion;
    } else
        GEGL_OPERATION_POINT_FILTER_CLASS(klass)->process = Process;
    InstallProperties(object_class, offered);
    gegl_operation_class_set_keys(operation_class, "name", offered.opName.c_str(), "title",
                                  offered.title.c_str(), "categories",
                                  offered.route == Route::region ? "enhance" : "color",
                                  "description", offered.description.c_str(), nullptr);
}

void ClassFinalize(gpointer, gpointer) {}

void InstanceInit(GTypeInstance* instance, gpointer) {
    new (&OpOf(instance).tables) std::optional<ColourTables>();
    OpOf(instance).values = {};
}

// "bcgfilter:levels" -> "BcgfilterOp_levels": a type name of its own for each operation.
std::string TypeName(const OfferedFilter& offered) {
    std::string name = "BcgfilterOp_";
    for (char c : offered.opName.substr(offered.opName.find(':') + 1))
        name += g_ascii_isalnum(c) ? c : '_';
    return name;
}

}  // namespace

void RegisterOperation(GTypeModule* module, const OfferedFilter& offered) {
    const GTypeInfo info = {sizeof(OpClass), nullptr,    nullptr, ClassInit,    ClassFinalize,
                            &offered,        sizeof(Op), 0,       InstanceInit, nullptr};
    const GType parent = offered.route == Route::region ? GEGL_TYPE_OPERATION_AREA_FILTER
                                                        : GEGL_TYPE_OPERATION_POINT_FILTER;
    gegl_module_register_type(module, parent, TypeName(offered).c_str(), &info, GTypeFlags(0));
}

}  // namespace geglop
