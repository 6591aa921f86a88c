// Object blocks: dispatch, modifiers, CSG, light sources, bounds and clips,
// and the finishing of top-level objects.
#include "scene/scene_reader.h"

#include <cmath>
#include <numbers>

#include "render/light_source.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/frame.h"
#include "scene/keywords.h"
#include "scene/parser.h"
#include "scene/shape_parser.h"
#include "scene/symbols.h"
#include "scene/texture_finishing.h"
#include "scene/tokenizer.h"
#include "shapes/csg.h"
#include "shapes/object_transform.h"
#include "texture/texture.h"

namespace orv {

static double degrees_cosine(double degrees) { return std::cos(degrees * std::numbers::pi / 180.0); }

// Copies of declared objects. A declaration that copies the one before it
// twice doubles the scene, and one that nests it a hundred blocks deep
// makes it a hundred levels deeper; thirty such lines would outgrow any
// memory, and deep trees outgrow the stack of the routines that copy, trace
// and release them. So the objects copied in one parse, counting every
// part, and the depth of the tree a copy lands in are bounded.
constexpr long MAX_COPIED_OBJECTS = 2000000;
constexpr int MAX_OBJECT_NESTING = 256;

namespace {
struct ObjectSize {
    long count = 0;
    int depth = 0;
};
}  // namespace

static void measure_list(const ObjectList* list, int depth, long limit, ObjectSize& size);

// Counts the object and its parts (CSG children, bounds, clips, the shape of
// a light), stopping once the count passes the limit.
static void measure(const SceneObject& object, int depth, long limit, ObjectSize& size) {
    if (size.count > limit) return;
    ++size.count;
    if (depth > size.depth) size.depth = depth;
    if (const auto* csg = dynamic_cast<const CSGObject*>(&object))
        for (const ObjectPtr& child : csg->children) {
            if (child) measure(*child, depth + 1, limit, size);
        }
    if (const auto* light = dynamic_cast<const LightSource*>(&object))
        if (light->looks_like) measure(*light->looks_like, depth + 1, limit, size);
    measure_list(object.bound.get(), depth + 1, limit, size);
    if (object.clip != object.bound) measure_list(object.clip.get(), depth + 1, limit, size);
}

static void measure_list(const ObjectList* list, int depth, long limit, ObjectSize& size) {
    if (!list) return;
    for (const ObjectPtr& o : *list)
        if (o) measure(*o, depth, limit, size);
}

ObjectPtr SceneReader::copy_declared_object(const Token& token) {
    const SceneObject* declared = declared_object(token);
    if (!declared) return nullptr;
    long& copied = copied_objects;
    ObjectSize size;
    measure(*declared, 1, MAX_COPIED_OBJECTS - copied, size);
    if (size.count > MAX_COPIED_OBJECTS - copied)
        parse_error("Too many objects: the copies of declared objects exceed 2000000 objects\n");
    if (size.depth + tokens().brace_depth() > MAX_OBJECT_NESTING)
        parse_error("Objects nested too deeply: more than 256 levels of CSG, bounds, clips and copies\n");
    copied += size.count;
    return copy_object(declared);
}

// "translate", "rotate", "scale" and "transform" with their argument, applied
// to one object. False (token untouched) for any other token.
bool SceneReader::parse_object_transformation(int id, SceneObject* object) {
    switch (id) {
    case TOKEN_TRANSLATE:
        translate_object(object, parse_vector());
        return true;
    case TOKEN_ROTATE:
        rotate_object(object, parse_vector());
        return true;
    case TOKEN_SCALE:
        scale_object(object, parse_scale_vector());
        return true;
    case TOKEN_TRANSFORM:
        transform_object(object, parse_transform_identifier());
        return true;
    default:
        return false;
    }
}

// CSG

ObjectPtr SceneReader::parse_csg(CsgKeyword keyword) {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<CSGObject> csg;
    switch (keyword) {
    case CsgKeyword::Union:
        csg = create_csg_union();
        break;
    case CsgKeyword::Merge:
        csg = create_csg_merge();
        break;
    case CsgKeyword::Intersection:
    case CsgKeyword::Difference:
        csg = create_csg_intersection();
        break;
    }
    const bool intersecting = keyword == CsgKeyword::Intersection || keyword == CsgKeyword::Difference;

    int count = 0;
    while (ObjectPtr child = parse_object()) {
        ++count;
        if (intersecting && (child->type & ObjectFlag::patch)) warning("Patch objects not allowed in intersection", 0.0);
        if (keyword == CsgKeyword::Difference && count > 1) child->invert();
        csg->type |= child->type & (ObjectFlag::patch | ObjectFlag::textured);
        child->type |= ObjectFlag::in_csg;
        csg->children.push_front(std::move(child));
    }
    if (count < 2) warning("Should have at least 2 objects in csg", 1.5);

    compute_csg_bbox(*csg);
    parse_object_modifiers(*csg);
    return csg;
}

// Light sources

void SceneReader::require_spotlight(const LightSource& light) {
    if (light.light_type != SPOT_LIGHT) parse_error("Spotlight param illegal in standard light source");
}

void SceneReader::parse_looks_like(LightSource& light) {
    if (light.looks_like) parse_error("Only one looks_like allowed per light_source");
    open_brace();
    light.type &= ~ObjectFlag::patch;
    ObjectPtr object = parse_object();
    if (!object) expected_text("object");
    translate_object(object.get(), light.center);
    parse_object_modifiers(*object);
    object->no_shadow = 1;
    light.no_shadow = 1;
    light.type |= object->type & (ObjectFlag::patch | ObjectFlag::textured);
    light.looks_like = std::move(object);
}

// No general object modifiers: no texture, bounds, clips or flags.
ObjectPtr SceneReader::parse_light_source() {
    open_brace();
    if (ObjectPtr copy = parse_identifier_shortcut()) return copy;

    std::unique_ptr<LightSource> light = create_light_source();
    light->center = parse_vector();
    if (tokens().get_token().id != TOKEN_COLOUR) expected_token(TOKEN_COLOUR);
    light->colour = parse_colour();

    for (;;) {
        const int id = tokens().get_token().id;
        switch (id) {
        case TOKEN_SPOTLIGHT:
            light->light_type = SPOT_LIGHT;
            break;
        case TOKEN_POINT_AT:
            require_spotlight(*light);
            light->points_at = parse_vector();
            break;
        case TOKEN_RADIUS:
            require_spotlight(*light);
            light->cos_radius = degrees_cosine(parse_float());
            break;
        case TOKEN_FALLOFF:
            require_spotlight(*light);
            light->cos_falloff = degrees_cosine(parse_float());
            break;
        case TOKEN_TIGHTNESS:
            require_spotlight(*light);
            light->tightness = parse_float();
            break;
        case TOKEN_AREA_LIGHT:
            light->area_light = 1;
            light->axis1 = parse_vector();
            optional_comma();
            light->axis2 = parse_vector();
            optional_comma();
            light->area_size1 = float_to_int(parse_float());
            optional_comma();
            light->area_size2 = float_to_int(parse_float());
            sample_grid_size(*light);  // refuses a grid no machine could sample
            break;
        case TOKEN_ADAPTIVE:
            light->adaptive_level = float_to_int(parse_float());
            break;
        case TOKEN_JITTER:
            light->jitter = 1;
            break;
        case TOKEN_TRACK:
            light->track = 1;
            break;
        case TOKEN_LOOKS_LIKE:
            parse_looks_like(*light);
            break;
        default:
            if (parse_object_transformation(id, light.get())) break;
            tokens().unget_token();
            close_brace();
            return light;
        }
    }
}

// Bounds and clips

void SceneReader::parse_bounds_or_clips(SceneObject& object, bool bounds) {
    SharedObjectList& list = bounds ? object.bound : object.clip;
    const SharedObjectList& other = bounds ? object.clip : object.bound;
    open_brace();
    if (list && list == other)
        parse_error(bounds ? "Cannot add bounds after linking bounds and clips"
                           : "Cannot add clips after linking bounds and clips");

    if (tokens().get_token().id == (bounds ? TOKEN_CLIPPED_BY : TOKEN_BOUNDED_BY)) {
        if (list)
            parse_error(bounds ? "Cannot link clips with previous bounds" : "Cannot link bounds with previous clips");
        list = other;
    } else {
        tokens().unget_token();
        auto added = make_shared_record<ObjectList>(parse_bound_clip_list());
        // A block with neither an object nor the link keyword.
        if (added->empty()) expected_text("object");
        if (list)
            for (ObjectPtr& old : *list) added->push_back(std::move(old));
        list = std::move(added);
    }
    close_brace();
}

// Texture modifiers

// "pigment", "normal", "finish" go into the object's first texture, which
// starts as the default texture unless the object has a plain one already.
// The object takes its own copy of that first texture before changing it.
void SceneReader::parse_texture_items(SceneObject& object) {
    const TexturePtr& default_list = defaults.texture;
    object.type |= ObjectFlag::textured;
    if (!object.texture)
        object.texture = default_list;
    else if (object.texture->kind != TextureKind::plain)
        add_texture_layers(object.texture, default_list);
    Texture& texture = own_texture(object.texture);
    tokens().unget_token();
    for (;;) {
        switch (tokens().get_token().id) {
        case TOKEN_PIGMENT:
            parse_pigment(texture.pigment);
            break;
        case TOKEN_NORMAL:
            parse_normal(texture.normal);
            break;
        case TOKEN_FINISH:
            parse_finish(texture.finish);
            break;
        default:
            tokens().unget_token();
            return;
        }
    }
}

// An old quick colour outside a texture block.
void SceneReader::parse_object_colour(SceneObject& object) {
    const Colour colour = parse_colour();
    const Texture* texture = object.texture.get();
    if (language_version() < 1.5 && texture && texture->kind == TextureKind::plain && texture->pigment)
        own_texture(object.texture).pigment->quick_colour = colour;
    else
        warning("Quick color belongs in texture.  Color ignored.", 0.0);
}

ShapeKeywordTarget* keyword_target(SceneObject& object) { return dynamic_cast<ShapeKeywordTarget*>(&object); }

// Objects

ObjectPtr SceneReader::parse_object() {
    const Token& token = tokens().get_token();
    switch (token.id) {
    case TOKEN_LIGHT_SOURCE:
        return parse_light_source();
    case TOKEN_UNION:
        return parse_csg(CsgKeyword::Union);
    case TOKEN_COMPOSITE:
        warning("Use union instead of composite", 1.5);
        return parse_csg(CsgKeyword::Union);
    case TOKEN_MERGE:
        return parse_csg(CsgKeyword::Merge);
    case TOKEN_INTERSECTION:
        return parse_csg(CsgKeyword::Intersection);
    case TOKEN_DIFFERENCE:
        return parse_csg(CsgKeyword::Difference);
    case TOKEN_OBJECT: {
        open_brace();
        ObjectPtr object = parse_object();
        if (!object) expected_text("object");
        parse_object_modifiers(*object);
        return object;
    }
    case TOKEN_OBJECT_ID: {
        // No braces and no modifiers: those need an "object" block. A name
        // declared with no object behind it starts no object.
        ObjectPtr copy = copy_declared_object(token);
        if (!copy) tokens().unget_token();
        return copy;
    }
    default:
        return parse_shape(token.id);
    }
}

ObjectPtr SceneReader::parse_identifier_shortcut() {
    const Token& token = tokens().get_token();
    if (token.id != TOKEN_OBJECT_ID) {
        tokens().unget_token();
        return nullptr;
    }
    statement_warning(TOKEN_OBJECT_ID, TOKEN_OBJECT);
    ObjectPtr copy = copy_declared_object(token);
    if (!copy) {
        tokens().unget_token();
        return nullptr;
    }
    parse_object_modifiers(*copy);
    return copy;
}

void SceneReader::parse_object_modifiers(SceneObject& object) {
    for (;;) {
        const int id = tokens().get_token().id;
        if (parse_object_transformation(id, &object)) continue;
        switch (id) {
        case TOKEN_TEXTURE:
            object.type |= ObjectFlag::textured;
            add_texture_layers(object.texture, parse_texture());
            continue;
        case TOKEN_PIGMENT:
        case TOKEN_NORMAL:
        case TOKEN_FINISH:
            parse_texture_items(object);
            continue;
        case TOKEN_COLOUR:
            parse_object_colour(object);
            continue;
        case TOKEN_BOUNDED_BY:
            parse_bounds_or_clips(object, true);
            continue;
        case TOKEN_CLIPPED_BY:
            parse_bounds_or_clips(object, false);
            continue;
        case TOKEN_INVERSE:
            if (object.type & ObjectFlag::patch) warning("Cannot invert a patch object", 0.0);
            invert_object(&object);
            continue;
        case TOKEN_NO_SHADOW:
            object.no_shadow = 1;
            continue;
        case TOKEN_STURM:
            if (!(object.type & ObjectFlag::sturm_allowed)) parse_error("Cannot use STRUM here");
            if (ShapeKeywordTarget* target = keyword_target(object)) target->set_sturm();
            continue;
        case TOKEN_WATER_LEVEL: {
            if (!(object.type & ObjectFlag::water_level_allowed)) parse_error("Cannot use WATER_LEVEL here");
            double level = parse_float();
            if (language_version() < 2.0) level /= 256.0;
            if (ShapeKeywordTarget* target = keyword_target(object)) target->set_water_level(level * 65536.0);
            continue;
        }
        case TOKEN_SMOOTH:
            if (!(object.type & ObjectFlag::smooth_allowed)) parse_error("Cannot use SMOOTH here");
            if (ShapeKeywordTarget* target = keyword_target(object)) target->set_smooth();
            object.type |= ObjectFlag::unculled_lights;
            continue;
        case TOKEN_LIGHT_SOURCE:
            parse_error("Light source must be defined using new syntax");
        default:
            break;
        }
        break;
    }
    tokens().unget_token();
    if (object.bound && !object.bound->empty()) {
        const SceneObject& first = *object.bound->front();
        object.bbox_lower = first.bbox_lower;
        object.bbox_lengths = first.bbox_lengths;
    }
    close_brace();
}

ObjectList SceneReader::parse_bound_clip_list() {
    ObjectList list;
    while (ObjectPtr object = parse_object()) {
        if (object->type & (ObjectFlag::patch | ObjectFlag::textured)) parse_error("Illegal texture or patch in clip or bound");
        list.push_back(std::move(object));
    }
    for (;;) {
        const int id = tokens().get_token().id;
        if (id == TOKEN_TRANSFORM) {
            const Transform& t = parse_transform_identifier();
            for (ObjectPtr& object : list) transform_object(object.get(), t);
            continue;
        }
        if (id == TOKEN_TRANSLATE || id == TOKEN_ROTATE) {
            const Vector3 v = parse_vector();
            for (ObjectPtr& object : list)
                id == TOKEN_TRANSLATE ? translate_object(object.get(), v) : rotate_object(object.get(), v);
            continue;
        }
        if (id == TOKEN_SCALE) {
            const Vector3 s = parse_scale_vector();
            for (ObjectPtr& object : list) scale_object(object.get(), s);
            continue;
        }
        tokens().unget_token();
        return list;
    }
}

std::unique_ptr<Transform> SceneReader::parse_transform_block() {
    open_brace();
    std::unique_ptr<Transform> result = create_transform();
    for (bool more = true; more;) {
        switch (tokens().get_token().id) {
        case TOKEN_ROTATE:
            *result *= rotation_transform(parse_vector());
            break;
        case TOKEN_SCALE:
            *result *= scaling_transform(parse_scale_vector());
            break;
        case TOKEN_TRANSLATE:
            *result *= translation_transform(parse_vector());
            break;
        case TOKEN_TRANSFORM_ID:
            // Ends the list: only "}" may follow.
            *result *= declared_transform(tokens().token());
            more = false;
            break;
        default:
            tokens().unget_token();
            more = false;
        }
    }
    close_brace();
    return result;
}

// Finishing top-level objects

// Completes the object's texture list. Objects that share a list share its
// completed version too: the first completion of a shared list is kept for
// the parse, and later ones take it and repeat the warnings it gave, so every
// object still hears them as if its list had been completed on its own.
void SceneReader::complete_texture(SceneObject& object) {
    TexturePtr& list = object.texture;
    if (!list || textures_complete(list.get())) return;
    if (list.use_count() == 1) {
        post_process_textures(*this, list);
        return;
    }
    auto& completed = completed_textures;
    if (auto known = completed.find(list.get()); known != completed.end()) {
        for (int i = 0; i < known->second.defaulted_pigments; ++i) warn_missing_pigment_type(*this);
        list = known->second.completed;
        return;
    }
    TexturePtr source = list;
    const int defaulted = post_process_textures(*this, list);
    completed.emplace(source.get(), TextureCompletion{source, list, defaulted});
}

// A child without a texture takes its parent's (shared: nothing changes it
// later). A compound completes its texture before the children take it, so
// they get it completed and the completion's warnings ("No pigment type
// given") come once per inherited texture, not once per child.
void SceneReader::finish_object(SceneObject& object, const SceneObject* parent, SceneFrame& frame) {
    if (parent) {
        if (!object.texture) object.texture = parent->texture;
        object.no_shadow |= parent->no_shadow;
    }
    const TexturePtr& default_texture = defaults.texture;
    if (!object.texture && !(object.type & (ObjectFlag::textured | ObjectFlag::light_source))) object.texture = default_texture;

    if (object.type & ObjectFlag::compound) {
        complete_texture(object);
        if (auto* csg = dynamic_cast<CSGObject*>(&object)) {
            for (ObjectPtr& child : csg->children) finish_object(*child, &object, frame);
        } else if (auto* light = dynamic_cast<LightSource*>(&object)) {
            frame.light_sources.insert(frame.light_sources.begin(), light);
            if (light->looks_like) finish_object(*light->looks_like, &object, frame);
        }
    } else {
        if (!object.texture) object.texture = default_texture;
        if (object.texture && object.texture->kind == TextureKind::plain && object.texture->normal)
            object.type |= ObjectFlag::unculled_lights;
        complete_texture(object);
        shared_textures.share(object.texture);
    }
}

void add_to_scene(ObjectPtr object, SceneFrame& frame, bool use_slabs) {
    if (use_slabs && is_csg_union(object.get()) && !object->bound && !object->clip) {
        ObjectList children = std::move(static_cast<CSGObject&>(*object).children);
        for (ObjectPtr& child : children) add_to_scene(std::move(child), frame, use_slabs);
        return;
    }
    frame.objects.push_front(std::move(object));
}

}  // namespace orv
