#pragma once
// The scene reader: everything one parse works on, handed to it by whoever
// reads a scene (the driver for a run, a test for a piece of scene text).
// It holds the tokenizer, the symbol table, the defaults, the messages of
// the run, the options the language needs as values, the picture readers
// and the user-stop check; every routine of the scene language is one of
// its members, so the routines call one another without reaching for any
// "current" parse.
//
//     SceneReader reader(tokenizer, settings, reporter);
//     reader.read_frame(frame);
//
// The members are defined across the files of src/scene: the statement
// loop in parser.cpp, objects in object_parser.cpp, each shape family in
// <shape>_parser.cpp, values in expressions.cpp, textures in
// texture_parser.cpp, maps in map_parser.cpp, the camera in
// camera_parser.cpp, "declare" in symbols.cpp and the diagnostics in
// diagnostics.cpp.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/object.h"
#include "core/transform.h"
#include "platform/reporter.h"
#include "render/camera.h"
#include "scene/diagnostics.h"
#include "scene/expressions.h"
#include "scene/parser.h"
#include "scene/scene_settings.h"
#include "texture/image.h"
#include "texture/texture.h"

namespace orv {

class Tokenizer;
class SymbolTable;
class Cone;
class Triangle;
class LightSource;
class BicubicPatch;
struct SceneFrame;
struct Token;
struct PigmentPatternRow;
struct NormalPatternRow;
struct MapFileTypes;

// The options of the run the scene language reads: values, not the option
// record.
struct SceneOptions {
    // With slabs in use, a top-level union without bounds and clips is
    // dissolved into its children.
    bool use_slabs = true;
    double antialias_threshold = 0.3;
    // "+Z": shapes built during the parse keep the host for their reports.
    bool debug = false;
    // The size of the intersection stacks; "max_intersections" changes it.
    int max_intersections = 64;
};

enum class CsgKeyword { Union, Merge, Intersection, Difference };

class SceneReader : public Diagnostics {
public:
    // The tokenizer must have its scene open (or be opened before reading).
    SceneReader(Tokenizer& tokenizer, SceneSettings& settings, Reporter& reporter, SceneOptions options = {},
                PictureReaders pictures = {}, PictureAccess picture_access = {});
    SceneReader(const SceneReader&) = delete;
    SceneReader& operator=(const SceneReader&) = delete;

    // Reads the whole scene into the frame. Ends the run on any error. The
    // scene's "max_intersections" lands in options.max_intersections, and
    // the position of the last one (an error header, or empty) in
    // capacity_origin.
    void read_frame(SceneFrame& frame);

    Tokenizer& tokenizer;
    SceneSettings& settings;
    SceneOptions options;
    PictureReaders pictures;
    PictureAccess picture_access;
    // The table identifiers are classified with while a frame is read (may
    // be null for tests that declare nothing).
    SymbolTable* symbols = nullptr;
    ParseDefaults defaults;
    // Completed versions of shared texture lists, by the list's address.
    std::unordered_map<const Texture*, TextureCompletion> completed_textures;
    // Equal completed textures of the scene's objects, shared.
    TextureTable shared_textures;
    // Objects made by copying declared objects so far, every part counted.
    long copied_objects = 0;
    std::string capacity_origin;

    // Numbers, vectors and colours (expressions.cpp; see expressions.h)

    // Every float parameter: terms joined by "+" and "-", factors by "*" and
    // "/" (from version 1.5; below it one factor).
    double parse_float();
    // A vector expression ("+", "-", "*", "/" component by component, in
    // every version). Returns true when a vector-only element ("<...>", a
    // vector identifier, "x", "y", "z") was part of it; a float alone fills
    // all three components and returns false.
    bool parse_vector_expression(Vector3& result);
    // Every vector parameter. From version 1.5 a float-only expression is
    // the error "Vector expected but float only expression found"; below it
    // one factor is read, so a float fills all three components.
    Vector3 parse_vector();
    // Every scale parameter: a vector expression (a float scales
    // uniformly); zero components become 1 with a warning.
    Vector3 parse_scale_vector();
    // A float or a vector, whichever the expression turns out to be
    // (declarations and map orientations).
    FloatOrVector parse_float_or_vector();
    // A colour identifier, "rgb <r, g, b>" or "rgbf <r, g, b, f>", then any
    // number of "red", "green", "blue", "filter", "alpha" items and colour
    // identifiers. An empty colour is black with filter 0.
    Colour parse_colour();
    // After "colour_map" or "color_map": "{", a colour map identifier
    // (shared) or bracketed entries, "}".
    ColourMapPtr parse_colour_map();
    // The colours that follow a checker (minimum 2) or hexagon (minimum 3)
    // keyword, padded with blue, green and red up to the minimum. None when
    // no colour is given and the minimum is 0.
    ColourMapPtr parse_colour_list(int minimum_count);

    // Declarations (symbols.cpp)

    // After "declare": identifier "=" value. Returns true. Uses the reader's
    // symbol table.
    bool parse_declare();
    // Whether a declaration whose name had the token old_token may store a
    // value of the kind whose token is new_kind_token: false for a new name
    // (old_token TOKEN_UNDECLARED_ID), true for the same kind (the old value
    // is released), else "Attempted to redefine %s as %s" ends the run.
    bool check_redefinition(int old_token, int new_kind_token);
    // After "transform" outside a transform block: the declared value of
    // the transform identifier that must follow.
    const Transform& parse_transform_identifier();

    // The camera (camera_parser.cpp)

    // After "camera": reads "{" ... "}" into the camera. A camera identifier
    // in first place replaces the camera by a copy of the declared one.
    void parse_camera(Camera& camera);

    // Objects (object_parser.cpp)

    // Reads one object if the next token starts one ("sphere" and the other
    // shapes, "light_source", "union", "composite", "merge", "intersection",
    // "difference", "object", an object identifier) and returns it;
    // otherwise pushes the token back and returns none.
    ObjectPtr parse_object();
    // Reads modifiers (transformations, textures, bounds, clips, flags) up
    // to and including the closing "}" of the object's block.
    void parse_object_modifiers(SceneObject& object);
    // First step of every shape, CSG and light-source block, right after
    // its "{": a declared object in first place makes the block a copy of
    // that object plus modifiers (read here, "}" included), returned as the
    // block's whole result. Otherwise the token is pushed back and the
    // result is none.
    ObjectPtr parse_identifier_shortcut();
    // The "transform" block of a declaration (after "transform").
    std::unique_ptr<Transform> parse_transform_block();
    // Objects of a "bounded_by" or "clipped_by" block, in the order
    // written, followed by transformations that apply to all of them.
    ObjectList parse_bound_clip_list();
    // Applied to each top-level object before it joins the scene: textures
    // flow from a CSG to children without one, the default texture fills
    // every remaining gap, light sources anywhere in the tree are
    // registered in the frame's light list.
    void finish_object(SceneObject& object, const SceneObject* parent, SceneFrame& frame);

    // Shapes (shape_parser.cpp routes each keyword; one file per family).
    // Every shape routine starts at its keyword and follows one frame:
    //
    //     ObjectPtr SceneReader::parse_sphere() {
    //         open_brace();
    //         if (ObjectPtr copy = parse_identifier_shortcut()) return copy;
    //         auto sphere = create_sphere();
    //         ... the shape's own parameters ...
    //         parse_object_modifiers(*sphere);    // reads up to the "}"
    //         return sphere;
    //     }

    // Reads the block of the shape keyword that is the current token.
    // Returns none (token pushed back) when it is no shape keyword.
    ObjectPtr parse_shape(int token_id);
    // "sphere" "{" centre "," radius, the object modifiers, "}".
    ObjectPtr parse_sphere();
    // "plane" "{" normal "," distance, the object modifiers, "}".
    ObjectPtr parse_plane();
    // "box" "{" corner "," corner, the object modifiers, "}".
    ObjectPtr parse_box();
    // "disc" "{" centre "," normal "," radius ["," hole radius], the object
    // modifiers, "}".
    ObjectPtr parse_disc();
    // "quadric" "{" <A, B, C> "," <D, E, F> "," <G, H, I> "," J, the object
    // modifiers, "}".
    ObjectPtr parse_quadric();
    // "cone" "{" base "," base radius "," apex "," apex radius ["open"], the
    // object modifiers, "}".
    ObjectPtr parse_cone();
    // "cylinder" "{" base "," apex "," radius ["open"], the object
    // modifiers, "}".
    ObjectPtr parse_cylinder();
    // "triangle" "{" v1 "," v2 "," v3, the object modifiers, "}".
    ObjectPtr parse_triangle();
    // "smooth_triangle" "{" v1 "," n1 "," v2 "," n2 "," v3 "," n3, the
    // object modifiers, "}".
    ObjectPtr parse_smooth_triangle();
    // The "poly", "cubic" and "quartic" blocks: order 0 reads the order
    // first ("poly"), 3 and 4 are fixed.
    ObjectPtr parse_poly(int order);
    ObjectPtr parse_poly_block() { return parse_poly(0); }
    ObjectPtr parse_cubic_block() { return parse_poly(3); }
    ObjectPtr parse_quartic_block() { return parse_poly(4); }
    // "torus" "{" major radius "," minor radius, the object modifiers, "}".
    ObjectPtr parse_torus();
    // "blob" "{" any number of "component" strength "," radius "," centre
    // and "threshold" value items, the object modifiers, "}".
    ObjectPtr parse_blob();
    // "bicubic_patch" "{" parameters, the 16 control points, the object
    // modifiers, "}".
    ObjectPtr parse_bicubic_patch();
    // "height_field" "{" a picture clause, the object modifiers, "}".
    ObjectPtr parse_height_field();
    // A normal read from a scene, divided by its length. A zero vector has
    // no direction: the run ends with "<what> normal vector must not be
    // zero" at the current line, instead of producing a shape of
    // not-a-numbers.
    Vector3 parse_unit_normal(const char* what);

    // Textures (texture_parser.cpp; see texture_parser.h)

    // After "texture": one texture ("tiles" holds its own lists). Plain
    // textures start from the parse's default texture (shared until
    // changed).
    TexturePtr parse_texture();
    // After "pigment", "normal", "finish": modify the record in place or
    // replace it (an identifier, or none given).
    void parse_pigment(PigmentPtr& pigment);
    void parse_normal(NormalPtr& normal);
    void parse_finish(FinishPtr& finish);

    // Maps (map_parser.cpp; see map_parser.h)

    // A new image read from the file the tokens name; a type outside the
    // allowed set is the error "File type not supported here" once it is
    // read.
    ImagePtr parse_map_file(const MapFileTypes& allowed);
    // After "image_map" and "bump_map": the block, with its picture and
    // mapping options. The pigment or normal becomes an image or bump map.
    void parse_image_map(Pigment& pigment);
    void parse_bump_map(NormalModifier& normal);
    // After "material_map" (inside a texture block): the block with its
    // picture, mapping options and the textures the picture chooses among.
    TexturePtr parse_material_map();

private:
    Tokenizer& tokens() { return tokenizer; }
    const Token& next_token();
    void unget_token();
    double language_version() const { return settings.language_version; }

    // parser.cpp
    void parse_default();
    void parse_fog(SceneFrame& frame);
    void parse_background(SceneFrame& frame);
    void parse_max_intersections();
    void reset_frame(SceneFrame& frame);
    void statement_loop(SceneFrame& frame);

    // object_parser.cpp
    ObjectPtr copy_declared_object(const Token& token);
    bool parse_object_transformation(int id, SceneObject* object);
    ObjectPtr parse_csg(CsgKeyword keyword);
    void require_spotlight(const LightSource& light);
    void parse_looks_like(LightSource& light);
    ObjectPtr parse_light_source();
    void parse_bounds_or_clips(SceneObject& object, bool bounds);
    void parse_texture_items(SceneObject& object);
    void parse_object_colour(SceneObject& object);
    void complete_texture(SceneObject& object);

    // shape families
    void parse_open(Cone& cone);
    void report_degenerate(const Cone& cone);
    void report_degenerate(Triangle& triangle);
    bool parse_vertex_normal(Vector3& normal);
    void parse_poly_coefficients(int order, double* coefficients);
    void parse_old_patch_parameters(BicubicPatch& patch);
    void parse_patch_parameters(BicubicPatch& patch);

    // texture_parser.cpp
    bool in_default_statement() const { return defaults.not_in_default == 0; }
    const TexturePtr& default_texture() const { return defaults.texture; }
    void read_turbulence(Vector3& turbulence, PatternFlags& flags);
    void read_colour_pigment(Pigment& pigment, int id);
    void read_pigment_pattern(Pigment& pigment, const PigmentPatternRow& pattern);
    void read_colour_map(Pigment& pigment);
    void read_normal_pattern(NormalModifier& normal, const NormalPatternRow& pattern);
    void read_normal_wave_item(NormalModifier& normal, int id);
    bool read_finish_item(Finish& finish, int id);
    NormalPtr copy_of_default_normal();
    bool read_texture_transform(TexturePtr& list, int id);
    void read_plain_texture_items(TexturePtr& list);
    TexturePtr read_tiles();

    // map_parser.cpp
    bool read_mapping_option(Image& image, int id);
    void read_filter(Image& image);
};

// Puts the object in front of the frame's objects. With slabs in use, a
// union without bounds and clips is dissolved into its children.
void add_to_scene(ObjectPtr object, SceneFrame& frame, bool use_slabs);

}  // namespace orv
