// Name lists of the video enumerations and the OpenGL extension list.
#include "zorvex/video/EVideoEnums.h"

#include <cstring>

namespace zorvex::video {

namespace {

// Turns the numbers of the video enumerations into text and back, and gives byte sizes for some of
// them. Each list is a constant array closed by nullptr, and a name's position in it is its
// number. The arrays are private to this source, so other code gets them through the getters as
// plain pointers without a length. findNameIndex and getNameCount take such a pointer and walk it
// to the nullptr. Nothing here changes at run time, so calls need no set-up and no order.
// Inserting or moving a name shifts the numbers of those after it.
const char* const ShaderParameterValueTypeNames[] = {
    "ubyte", "int", "int2", "int3", "int4", "float", "float2", "float3", "float4",
    "float2x2", "float3x3", "float4x4", "sampler2D", "sampler3D", "samplerCUBE",
    "samplerRECT", "color", "colorf", "light", nullptr};

// These names are also lookup keys: makeLoweredNames lowers them with their spaces kept, and
// getShaderParameterTypeFromName falls back to them when no fixed alias fits, returning the
// position. "color" is no fixed uniform alias, so it is found here as 1, and "light cone angles"
// as 28. Rewording an entry therefore changes which uniform names are recognised. An entry with a
// digit or a bracket would not be reachable that way, because the lookup strips those from the
// text it is given.
const char* const ShaderParameterSemanticNames[] = {
    "Constant", "Color", "Texture", "Texture Matrix", "Texture Env Color",
    "Ambient Color", "Diffuse Color", "Specular Color", "Emsission Color", "Shininess",
    "Alpha Ref", "Bone Matrices", "Bone Texture", "Bone Texture Params", "Bone Quaternions",
    "Weight Mask", "ColorGen Constant Color", "Light", "Light Position",
    "Light Position in Object Space", "Light Direction", "Light Direction in Object Space",
    "Light Attenuation", "Light Ambient Color", "Light Diffuse Color", "Light Specular Color",
    "Light Spot Exponent", "Light Spot Cutoff", "Light Cone Angles", "Scene Ambient Light",
    "Fog Density", "Fog Start End", "Fog Color", "Clip Plane", "Point Size", "Model Matrix",
    "View Matrix", "Projection Matrix", "Model View Matrix", "Model View Projection Matrix",
    "Model Matrix Inverse", "View Matrix Inverse", "View Projection Matrix Inverse",
    "Model View Inverse", "Model View Projection Inverse", "Model Matrix Inverse Transpose",
    "View Matrix Inverse Transpose", "View Projection Matrix Inverse Transpose",
    "Model View Matrix Inverse Transpose", "Model View Projection Inverse Transpose",
    "Model Matrix Transpose", "View Matrix Transpose", "Model View Matrix Transpose",
    "Model View Projection Matrix Transpose", "Projection Matrix Inverse",
    "Projection Matrix Transpose", "Projection Matrix Inverse Transpose", "Texture Bias",
    "Camera Near and Far", "Eye Position", "Eye Position in Object Space", "Viewport",
    "Viewport Dimensions", "Viewport Dimensions Inverse", "Time", nullptr};

// The values in VertexInputAliases are positions in this list, written there as plain numbers, so
// a change of order here must be repeated there. The set TexCoordN sits at N + 1, since "Position"
// takes 0: "TexCoord7" is 8, and "Normal" follows the sixteen sets at 17.
const char* const VertexAttributeNames[] = {
    "Position", "TexCoord0", "TexCoord1", "TexCoord2", "TexCoord3", "TexCoord4",
    "TexCoord5", "TexCoord6", "TexCoord7", "TexCoord8", "TexCoord9", "TexCoord10",
    "TexCoord11", "TexCoord12", "TexCoord13", "TexCoord14", "TexCoord15", "Normal",
    "Color0", "Color1", "Tangent0", "Tangent1", "Tangent2", "Tangent3", "Binormal0",
    "Binormal1", "Binormal2", "Binormal3", "SkinWeights", "SkinIndices", nullptr};

// Runs parallel to the sizes in getVertexAttributeValueTypeSize: "Unsigned Short" is at 3, and
// entry 3 there is 2 bytes. No static_assert ties this list to EVAVT_COUNT, so both have to be
// kept in step by hand.
const char* const VertexAttributeValueTypeNames[] = {
    "Byte", "Unsigned Byte", "Short", "Unsigned Short", "Int", "Unsigned Int", "Float", nullptr};

// The order matches the sizes in getIndexTypeSize, where 0, 1 and 2 give 1, 2 and 4 bytes.
const char* const IndexTypeNames[] = {"u8", "u16", "u32", nullptr};

// The order is not that of the OpenGL primitive constants: "Lines" is 3 here, while GL_LINES is 1.
// A position must be translated before it goes to OpenGL.
const char* const PrimitiveTypeNames[] = {
    "Points", "Line Strip", "Line Loop", "Lines", "Triangle Strip", "Triangle Fan",
    "Triangles", "Quad Strip", "Quads", nullptr};

const char* const LightTypeNames[] = {"Point", "Spot", "Directional", "Ambient", nullptr};

// The first eight follow the order of OpenGL's comparison constants, GL_NEVER to GL_ALWAYS.
// "Separate" at 8 has no counterpart among them, so adding the position to GL_NEVER works for 0 to
// 7 and not for 8.
const char* const CompareFuncNames[] = {
    "Never", "Less", "Equal", "Less or Equal", "Greater", "Not Equal", "Greater or Equal",
    "Always", "Separate", nullptr};

// The OpenGL constants for these operations are not consecutive, so a position cannot become one
// by adding an offset. "Separate", last again, names no OpenGL stencil operation.
const char* const StencilOpNames[] = {
    "Keep", "Zero", "Replace", "Increment", "Increment Wrap", "Decrement", "Decrement Wrap",
    "Invert", "Separate", nullptr};

// This is the reverse of the OpenGL order, in which GL_POINT comes first and GL_FILL last.
const char* const PolygonModeNames[] = {"Fill", "Line", "Point", nullptr};

// "Back" is 0 and "Front" is 1, the opposite of the order of GL_FRONT and GL_BACK, and the third
// entry is a choice of its own and not a bit mask of the other two.
const char* const FaceSideNames[] = {"Back", "Front", "Front and Back", nullptr};

// Position 0 is counterclockwise, which is also OpenGL's default front face, although GL_CW has
// the lower constant.
const char* const FaceWindingNames[] = {"Counterclockwise", "Clockwise", nullptr};

// Five equations that combine source and destination, then "Separate" at 5, which is not an
// equation OpenGL knows.
const char* const BlendEquationNames[] = {
    "Add", "Subtract", "Reverse Subtract", "Min", "Max", "Separate", nullptr};

// From 2 to 13 the factors come in pairs, the plain one at an even position and its complement
// right after it: "Source Alpha" is 4 and "1 - Source Alpha" is 5. "Source Alpha Saturate" at 14
// has no complement, and "Separate" at 15 is not an OpenGL factor.
const char* const BlendFactorNames[] = {
    "Zero", "One", "Source Color", "1 - Source Color", "Source Alpha", "1 - Source Alpha",
    "Destination Color", "1 - Destination Color", "Destination Alpha",
    "1 - Destination Alpha", "Constant Color", "1 - Constant Color", "Constant Alpha",
    "1 - Constant Alpha", "Source Alpha Saturate", "Separate", nullptr};

const char* const BufferTypeNames[] = {
    "Vertex", "Index", "Pixel Pack", "Pixel Unpack", "Texture Reference", nullptr};

const char* const BufferUsageNames[] = {"Static", "Dynamic", "Stream", "System", nullptr};

const char* const TextureTypeNames[] = {"2D", "3D", "Cube Map", "Rectangle", nullptr};

const char* const TextureLayoutNames[] = {
    "Linear", "Linear Uniform Pitch", "Tiled 32", "Swizzled", nullptr};

// The faces are in OpenGL's order for cube maps, so half the position, rounded down, is the axis,
// and an odd position is the negative side. "Negative Y" is 3: axis 1, negative.
const char* const TextureCubeMapFaceNames[] = {
    "Position X", "Negative X", "Position Y", "Negative Y", "Position Z", "Negative Z", nullptr};

// The first two read a single level and are the only ones OpenGL accepts for magnification. In the
// other four the first word is the filter within a level and the last word the filter between
// levels, so "Linear Mipmap Nearest" blends texels but picks one level.
const char* const TextureFilterNames[] = {
    "Nearest", "Linear", "Nearest Mipmap Nearest", "Linear Mipmap Nearest",
    "Nearest Mipmap Linear", "Linear Mipmap Linear", nullptr};

const char* const TextureWrapNames[] = {
    "Repeat", "Clamp", "Clamp to Edge", "Clamp to Border", "Mirror", nullptr};

// The strings carry the full "GL_" prefix because findNameIndex compares whole strings, case
// included; a name without the prefix is not found. The list is not sorted alphabetically, so it
// has to be searched from the start, and new entries need a matching change to GL_EXTENSION_COUNT.
const char* const GLExtensionNames[] = {
    "GL_ARB_multitexture", "GL_ARB_transpose_matrix", "GL_ARB_multisample",
    "GL_ARB_texture_env_add", "GL_ARB_texture_cube_map", "GL_ARB_texture_compression",
    "GL_ARB_texture_border_clamp", "GL_ARB_point_parameters", "GL_ARB_vertex_blend",
    "GL_ARB_matrix_palette", "GL_ARB_texture_env_combine", "GL_ARB_texture_env_crossbar",
    "GL_ARB_texture_env_dot3", "GL_ARB_texture_mirrored_repeat", "GL_ARB_depth_texture",
    "GL_ARB_shadow", "GL_ARB_shadow_ambient", "GL_ARB_window_pos",
    "GL_ARB_vertex_program", "GL_ARB_fragment_program", "GL_ARB_vertex_buffer_object",
    "GL_ARB_occlusion_query", "GL_ARB_shader_objects", "GL_ARB_vertex_shader",
    "GL_ARB_fragment_shader", "GL_ARB_shading_language_100", "GL_ARB_texture_non_power_of_two",
    "GL_ARB_point_sprite", "GL_ARB_fragment_program_shadow", "GL_ARB_draw_buffers",
    "GL_ARB_texture_rectangle", "GL_ARB_color_buffer_float", "GL_ARB_half_float_pixel",
    "GL_ARB_texture_float", "GL_ARB_pixel_buffer_object", "GL_ARB_depth_buffer_float",
    "GL_ARB_draw_instanced", "GL_ARB_framebuffer_object", "GL_ARB_framebuffer_sRGB",
    "GL_ARB_geometry_shader4", "GL_ARB_half_float_vertex", "GL_ARB_instanced_arrays",
    "GL_ARB_map_buffer_range", "GL_ARB_texture_buffer_object", "GL_ARB_texture_compression_rgtc",
    "GL_ARB_texture_rg", "GL_ARB_vertex_array_object", "GL_ARB_uniform_buffer_object",
    "GL_ARB_compatibility", "GL_ARB_copy_buffer", "GL_ARB_shader_texture_lod",
    "GL_ARB_depth_clamp", "GL_ARB_draw_elements_base_vertex", "GL_ARB_fragment_coord_conventions",
    "GL_ARB_provoking_vertex", "GL_ARB_seamless_cube_map", "GL_ARB_sync",
    "GL_ARB_texture_multisample", "GL_ARB_vertex_array_bgra", "GL_ARB_draw_buffers_blend",
    "GL_ARB_sample_shading", "GL_ARB_texture_cube_map_array", "GL_ARB_texture_gather",
    "GL_ARB_texture_query_lod", "GL_ARB_shading_language_include", "GL_ARB_texture_compression_bptc",
    "GL_ARB_blend_func_extended", "GL_ARB_explicit_attrib_location", "GL_ARB_occlusion_query2",
    "GL_ARB_sampler_objects", "GL_ARB_shader_bit_encoding", "GL_ARB_texture_rgb10_a2ui",
    "GL_ARB_texture_swizzle", "GL_ARB_timer_query", "GL_ARB_vertex_type_2_10_10_10_rev",
    "GL_ARB_draw_indirect", "GL_ARB_gpu_shader5", "GL_ARB_gpu_shader_fp64",
    "GL_ARB_shader_subroutine", "GL_ARB_tessellation_shader", "GL_ARB_texture_buffer_object_rgb32",
    "GL_ARB_transform_feedback2", "GL_ARB_transform_feedback3", "GL_EXT_abgr",
    "GL_EXT_blend_color", "GL_EXT_polygon_offset", "GL_EXT_texture",
    "GL_EXT_texture3D", "GL_SGIS_texture_filter4", "GL_EXT_subtexture",
    "GL_EXT_copy_texture", "GL_EXT_histogram", "GL_EXT_convolution",
    "GL_SGI_color_matrix", "GL_SGI_color_table", "GL_SGIS_pixel_texture",
    "GL_SGIX_pixel_texture", "GL_SGIS_texture4D", "GL_SGI_texture_color_table",
    "GL_EXT_cmyka", "GL_EXT_texture_object", "GL_SGIS_detail_texture",
    "GL_SGIS_sharpen_texture", "GL_EXT_packed_pixels", "GL_SGIS_texture_lod",
    "GL_SGIS_multisample", "GL_EXT_rescale_normal", "GL_EXT_vertex_array",
    "GL_EXT_misc_attribute", "GL_SGIS_generate_mipmap", "GL_SGIX_clipmap",
    "GL_SGIX_shadow", "GL_SGIS_texture_edge_clamp", "GL_SGIS_texture_border_clamp",
    "GL_EXT_blend_minmax", "GL_EXT_blend_subtract", "GL_EXT_blend_logic_op",
    "GL_SGIX_interlace", "GL_SGIS_texture_select", "GL_SGIX_sprite",
    "GL_SGIX_texture_multi_buffer", "GL_EXT_point_parameters", "GL_SGIX_instruments",
    "GL_SGIX_texture_scale_bias", "GL_SGIX_framezoom", "GL_SGIX_tag_sample_buffer",
    "GL_SGIX_reference_plane", "GL_SGIX_flush_raster", "GL_SGIX_depth_texture",
    "GL_SGIS_fog_function", "GL_SGIX_fog_offset", "GL_HP_image_transform",
    "GL_HP_convolution_border_modes", "GL_SGIX_texture_add_env", "GL_EXT_color_subtable",
    "GL_PGI_vertex_hints", "GL_PGI_misc_hints", "GL_EXT_paletted_texture",
    "GL_EXT_clip_volume_hint", "GL_SGIX_list_priority", "GL_SGIX_ir_instrument1",
    "GL_SGIX_texture_lod_bias", "GL_SGIX_shadow_ambient", "GL_EXT_index_texture",
    "GL_EXT_index_material", "GL_EXT_index_func", "GL_EXT_index_array_formats",
    "GL_EXT_compiled_vertex_array", "GL_EXT_cull_vertex", "GL_SGIX_ycrcb",
    "GL_EXT_fragment_lighting", "GL_IBM_rasterpos_clip", "GL_HP_texture_lighting",
    "GL_EXT_draw_range_elements", "GL_WIN_phong_shading", "GL_WIN_specular_fog",
    "GL_SGIS_color_range", "GL_EXT_light_texture", "GL_SGIX_blend_alpha_minmax",
    "GL_EXT_scene_marker", "GL_SGIX_pixel_texture_bits", "GL_EXT_bgra",
    "GL_SGIX_async", "GL_SGIX_async_pixel", "GL_SGIX_async_histogram",
    "GL_INTEL_texture_scissor", "GL_INTEL_parallel_arrays", "GL_HP_occlusion_test",
    "GL_EXT_pixel_transform", "GL_EXT_pixel_transform_color_table", "GL_EXT_shared_texture_palette",
    "GL_EXT_separate_specular_color", "GL_EXT_secondary_color", "GL_EXT_texture_env",
    "GL_EXT_texture_perturb_normal", "GL_EXT_multi_draw_arrays", "GL_SUN_multi_draw_arrays",
    "GL_EXT_fog_coord", "GL_REND_screen_coordinates", "GL_EXT_coordinate_frame",
    "GL_EXT_texture_env_combine", "GL_APPLE_specular_vector", "GL_APPLE_transform_hint",
    "GL_SUNX_constant_data", "GL_SUN_global_alpha", "GL_SUN_triangle_list",
    "GL_SUN_vertex", "GL_EXT_blend_func_separate", "GL_INGR_color_clamp",
    "GL_INGR_interlace_read", "GL_EXT_stencil_wrap", "GL_EXT_422_pixels",
    "GL_NV_texgen_reflection", "GL_SGIX_texture_range", "GL_SUN_convolution_border_modes",
    "GL_EXT_texture_env_add", "GL_EXT_texture_lod_bias", "GL_EXT_texture_filter_anisotropic",
    "GL_EXT_vertex_weighting", "GL_NV_light_max_exponent", "GL_NV_vertex_array_range",
    "GL_NV_register_combiners", "GL_NV_fog_distance", "GL_NV_texgen_emboss",
    "GL_NV_blend_square", "GL_NV_texture_env_combine4", "GL_MESA_resize_buffers",
    "GL_MESA_window_pos", "GL_EXT_texture_compression_s3tc", "GL_IBM_cull_vertex",
    "GL_IBM_multimode_draw_arrays", "GL_IBM_vertex_array_lists", "GL_3DFX_texture_compression_FXT1",
    "GL_3DFX_multisample", "GL_3DFX_tbuffer", "GL_EXT_multisample",
    "GL_SGIX_vertex_preclip", "GL_SGIX_vertex_preclip_hint", "GL_SGIX_convolution_accuracy",
    "GL_SGIX_resample", "GL_SGIS_point_line_texgen", "GL_SGIS_texture_color_mask",
    "GL_EXT_texture_env_dot3", "GL_ATI_texture_mirror_once", "GL_NV_fence",
    "GL_IBM_static_data", "GL_IBM_texture_mirrored_repeat", "GL_NV_evaluators",
    "GL_NV_packed_depth_stencil", "GL_NV_register_combiners2", "GL_NV_texture_compression_vtc",
    "GL_NV_texture_rectangle", "GL_NV_texture_shader", "GL_NV_texture_shader2",
    "GL_NV_vertex_array_range2", "GL_NV_vertex_program", "GL_SGIX_texture_coordinate_clamp",
    "GL_OML_interlace", "GL_OML_subsample", "GL_OML_resample",
    "GL_NV_copy_depth_to_color", "GL_ATI_envmap_bumpmap", "GL_ATI_fragment_shader",
    "GL_ATI_pn_triangles", "GL_ATI_vertex_array_object", "GL_EXT_vertex_shader",
    "GL_ATI_vertex_streams", "GL_ATI_element_array", "GL_SUN_mesh_array",
    "GL_SUN_slice_accum", "GL_NV_multisample_filter_hint", "GL_NV_depth_clamp",
    "GL_NV_occlusion_query", "GL_NV_point_sprite", "GL_NV_texture_shader3",
    "GL_NV_vertex_program1_1", "GL_EXT_shadow_funcs", "GL_EXT_stencil_two_side",
    "GL_ATI_text_fragment_shader", "GL_APPLE_client_storage", "GL_APPLE_element_array",
    "GL_APPLE_fence", "GL_APPLE_vertex_array_object", "GL_APPLE_vertex_array_range",
    "GL_APPLE_ycbcr_422", "GL_S3_s3tc", "GL_ATI_draw_buffers",
    "GL_ATI_texture_env_combine3", "GL_ATI_texture_float", "GL_NV_float_buffer",
    "GL_NV_fragment_program", "GL_NV_half_float", "GL_NV_pixel_data_range",
    "GL_NV_primitive_restart", "GL_NV_texture_expand_normal", "GL_NV_vertex_program2",
    "GL_ATI_map_object_buffer", "GL_ATI_separate_stencil", "GL_ATI_vertex_attrib_array_object",
    "GL_EXT_depth_bounds_test", "GL_EXT_texture_mirror_clamp", "GL_EXT_blend_equation_separate",
    "GL_MESA_pack_invert", "GL_MESA_ycbcr_texture", "GL_EXT_pixel_buffer_object",
    "GL_NV_fragment_program_option", "GL_NV_fragment_program2", "GL_NV_vertex_program2_option",
    "GL_NV_vertex_program3", "GL_EXT_texture_compression_dxt1", "GL_EXT_framebuffer_object",
    "GL_GREMEDY_string_marker", "GL_EXT_packed_depth_stencil", "GL_EXT_stencil_clear_tag",
    "GL_EXT_texture_sRGB", "GL_EXT_framebuffer_blit", "GL_EXT_framebuffer_multisample",
    "GL_MESAX_texture_stack", "GL_EXT_timer_query", "GL_EXT_gpu_program_parameters",
    "GL_APPLE_flush_buffer_range", "GL_NV_gpu_program4", "GL_NV_geometry_program4",
    "GL_EXT_geometry_shader4", "GL_NV_vertex_program4", "GL_EXT_gpu_shader4",
    "GL_EXT_draw_instanced", "GL_EXT_packed_float", "GL_EXT_texture_array",
    "GL_EXT_texture_buffer_object", "GL_EXT_texture_compression_latc", "GL_EXT_texture_compression_rgtc",
    "GL_EXT_texture_shared_exponent", "GL_NV_depth_buffer_float", "GL_NV_fragment_program4",
    "GL_NV_framebuffer_multisample_coverage", "GL_EXT_framebuffer_sRGB", "GL_NV_geometry_shader4",
    "GL_NV_parameter_buffer_object", "GL_EXT_draw_buffers2", "GL_NV_transform_feedback",
    "GL_EXT_bindable_uniform", "GL_EXT_texture_integer", "GL_GREMEDY_frame_terminator",
    "GL_NV_conditional_render", "GL_NV_present_video", "GL_EXT_transform_feedback",
    "GL_EXT_direct_state_access", "GL_EXT_vertex_array_bgra", "GL_EXT_texture_swizzle",
    "GL_NV_explicit_multisample", "GL_NV_transform_feedback2", "GL_ATI_meminfo",
    "GL_AMD_performance_monitor", "GL_AMD_texture_texture4", "GL_AMD_vertex_shader_tessellator",
    "GL_EXT_provoking_vertex", "GL_EXT_texture_snorm", "GL_AMD_draw_buffers_blend",
    "GL_APPLE_texture_range", "GL_APPLE_float_pixels", "GL_APPLE_vertex_program_evaluators",
    "GL_APPLE_aux_depth_stencil", "GL_APPLE_object_purgeable", "GL_APPLE_row_bytes",
    "GL_APPLE_rgb_422", "GL_NV_video_capture", "GL_EXT_swap_control",
    "GL_NV_copy_image", "GL_EXT_separate_shader_objects", "GL_NV_parameter_buffer_object2",
    "GL_NV_shader_buffer_load", "GL_NV_vertex_buffer_unified_memory", "GL_NV_texture_barrier",
    "GL_AMD_shader_stencil_export", "GL_AMD_seamless_cubemap_per_texture", "GL_AMD_conservative_depth",
    "GL_EXT_shader_image_load_store", "GL_EXT_vertex_attrib_64bit", "GL_NV_gpu_program5",
    "GL_NV_gpu_shader5", "GL_NV_shader_buffer_store", "GL_NV_tessellation_program5",
    "GL_NV_vertex_attrib_integer_64bit", "GL_OES_blend_equation_separate", "GL_OES_blend_func_separate",
    "GL_OES_blend_subtract", "GL_OES_byte_coordinates", "GL_OES_compressed_ETC1_RGB8_texture",
    "GL_OES_compressed_paletted_texture", "GL_OES_draw_texture", "GL_OES_extended_matrix_palette",
    "GL_OES_fixed_point", "GL_OES_framebuffer_object", "GL_OES_matrix_get",
    "GL_OES_matrix_palette", "GL_OES_point_size_array", "GL_OES_point_sprite",
    "GL_OES_query_matrix", "GL_OES_read_format", "GL_OES_single_precision",
    "GL_OES_stencil_wrap", "GL_OES_texture_cube_map", "GL_OES_texture_env_crossbar",
    "GL_OES_texture_mirrored_repeat", "GL_OES_EGL_image", "GL_OES_depth24",
    "GL_OES_depth32", "GL_OES_element_index_uint", "GL_OES_fbo_render_mipmap",
    "GL_OES_fragment_precision_high", "GL_OES_mapbuffer", "GL_OES_rgb8_rgba8",
    "GL_OES_stencil1", "GL_OES_stencil4", "GL_OES_stencil8",
    "GL_OES_texture_3D", "GL_OES_texture_float_linear", "GL_OES_texture_half_float_linear",
    "GL_OES_texture_float", "GL_OES_texture_half_float", "GL_OES_texture_npot",
    "GL_OES_vertex_half_float", "GL_AMD_compressed_3DC_texture", "GL_AMD_compressed_ATC_texture",
    "GL_EXT_texture_type_2_10_10_10_REV", "GL_OES_depth_texture", "GL_OES_packed_depth_stencil",
    "GL_OES_standard_derivatives", "GL_OES_vertex_type_10_10_10_2", "GL_OES_get_program_binary",
    "GL_AMD_program_binary_Z400", "GL_EXT_texture_format_BGRA8888", "GL_IMG_read_format",
    "GL_IMG_texture_compression_pvrtc", "GL_QCOM_driver_control", "GL_QCOM_performance_monitor_global_mode",
    "GL_IMG_user_clip_plane", "GL_IMG_texture_env_enhanced_fixed_function", "GL_APPLE_texture_2D_limited_npot",
    "GL_QCOM_writeonly_rendering", "GL_QCOM_extended_get", "GL_QCOM_extended_get2",
    "GL_EXT_discard_framebuffer", "GL_EXT_read_format_bgra", "GL_IMG_program_binary",
    "GL_IMG_shader_binary", "GL_QCOM_tiled_rendering", "GL_OES_vertex_array_object",
    "GL_NV_coverage_sample", "GL_NV_depth_nonlinear", "GL_IMG_multisampled_render_to_texture",
    "GL_EXT_shader_texture_lod", "GL_APPLE_framebuffer_multisample", "GL_APPLE_texture_format_BGRA8888",
    "GL_APPLE_texture_max_level", "GL_ARM_mali_shader_binary", "GL_ARM_rgba8",
    "GL_IMG_texture_format_BGRA8888",
    nullptr};

// The extra one is the closing nullptr. The check also catches a missing comma between two names,
// which C++ would silently join into one string, leaving the array an element short.
static_assert(sizeof(GLExtensionNames) / sizeof(GLExtensionNames[0]) == GL_EXTENSION_COUNT + 1);
// makeLoweredNames runs up to ESPT_COUNT and builds a std::string from each entry without testing
// for nullptr, so a list shorter than the enumeration would be read at or past its end. The 65
// names and the terminator make 66 elements.
static_assert(sizeof(ShaderParameterSemanticNames) / sizeof(const char*) == ESPT_COUNT + 1);
// The component and size tables are declared with ESPVT_COUNT elements, so this keeps the 19 names
// level with them. The tables themselves have no such check: if the count grew without new
// entries, the compiler would fill their tails with zeros.
static_assert(sizeof(ShaderParameterValueTypeNames) / sizeof(const char*) == ESPVT_COUNT + 1);
// With 30 names the highest attribute is 29, "SkinIndices", which is also the largest value in
// VertexInputAliases.
static_assert(sizeof(VertexAttributeNames) / sizeof(const char*) == EVA_COUNT + 1);

} // namespace

// Indexed like ShaderParameterValueTypeNames, and so is the size table after it. The two need not
// agree on a fixed size per component: "color" has 4 components in 4 bytes, "colorf" has 4 in 16,
// and "float3x3" has 9 in 36. "float4x4" counts 16 components but takes only the size of a
// pointer, so bytes of storage cannot be worked out from the component count alone.
const std::uint8_t ShaderParameterValueTypeComponentCounts[ESPVT_COUNT] = {
    1, 1, 2, 3, 4, 1, 2, 3, 4, 4, 9, 16, 1, 1, 1, 1, 4, 4, 1};

// Matrix, sampler and light elements are handles: pointer-sized.
const std::uint8_t ShaderParameterValueTypeSizes[ESPVT_COUNT] = {
    1, 4, 8, 12, 16, 4, 8, 12, 16, 16, 36, sizeof(void*), sizeof(void*), sizeof(void*), sizeof(void*),
    sizeof(void*), 4, 16, sizeof(void*)};

// Like the getters below, this hands out the array itself. It lives as long as the program, must
// not be freed, and is const at both levels, so a caller can change neither the pointers nor the
// text. The length is not passed along: stop at the nullptr, or use getNameCount.
const char* const* getShaderParameterValueTypeNames() { return ShaderParameterValueTypeNames; }
// makeLoweredNames reads the list through this getter to build the fall-back keys for uniform
// names.
const char* const* getShaderParameterSemanticNames() { return ShaderParameterSemanticNames; }
const char* const* getVertexAttributeStrings() { return VertexAttributeNames; }
const char* const* getVertexAttributeValueTypeStrings() { return VertexAttributeValueTypeNames; }
const char* const* getIndexTypeStrings() { return IndexTypeNames; }
const char* const* getPrimitiveTypeStrings() { return PrimitiveTypeNames; }
const char* const* getLightTypeStrings() { return LightTypeNames; }
const char* const* getCompareFuncStrings() { return CompareFuncNames; }
const char* const* getStencilOpStrings() { return StencilOpNames; }
const char* const* getPolygonModeStrings() { return PolygonModeNames; }
const char* const* getFaceSideStrings() { return FaceSideNames; }
const char* const* getFaceWindingStrings() { return FaceWindingNames; }
const char* const* getBlendEquationStrings() { return BlendEquationNames; }
const char* const* getBlendFactorStrings() { return BlendFactorNames; }
const char* const* getBufferTypeStrings() { return BufferTypeNames; }
const char* const* getBufferUsageStrings() { return BufferUsageNames; }
const char* const* getTextureTypeStrings() { return TextureTypeNames; }
const char* const* getTextureLayoutStrings() { return TextureLayoutNames; }
const char* const* getTextureCubeMapFaceStrings() { return TextureCubeMapFaceNames; }
const char* const* getTextureFilterStrings() { return TextureFilterNames; }
const char* const* getTextureWrapStrings() { return TextureWrapNames; }
// For this list getNameCount returns GL_EXTENSION_COUNT, as the static_assert above guarantees,
// while findNameIndex gives the number of an extension from its name.
const char* const* getGLExtensionStrings() { return GLExtensionNames; }

// Gives the bytes of one component, not of a whole attribute: for three floats, type 6 gives 4,
// and the caller multiplies by 3 to get 12.
std::uint32_t getVertexAttributeValueTypeSize(std::uint32_t valueType)
{
    // If EVAVT_COUNT falls below seven this stops compiling, but if it rises the new types get
    // size 0 until they are added here.
    static const std::uint8_t sizes[EVAVT_COUNT] = {1, 1, 2, 2, 4, 4, 4};
    // The parameter is unsigned, so one comparison covers both ends: a -1 passed in becomes a huge
    // value and also gives 0. Callers that divide by the size have to rule out 0 first.
    return valueType < EVAVT_COUNT ? sizes[valueType] : 0;
}

// Gives the bytes of one index, so a buffer of 36 indices of type 1 ("u16") takes 36 * 2 = 72
// bytes.
std::uint32_t getIndexTypeSize(std::uint32_t indexType)
{
    static const std::uint8_t sizes[EIT_COUNT] = {1, 2, 4};
    // An unknown type gives 0 rather than a read past the table, so a buffer size computed from it
    // also comes out as 0.
    return indexType < EIT_COUNT ? sizes[indexType] : 0;
}

// The reverse of indexing a list: takes any nullptr-terminated list, such as one from the getters,
// and returns the position of the name. The whole string must match with the same case. In the
// shader value types "float" gives 5 and "Float" gives -1, and "int" stops at 1 without being
// confused with "int2" at 2.
int findNameIndex(const char* const* names, const char* name)
{
    // strcmp must not be given a null pointer, and a null list has no first element to read, so
    // both count as not found.
    if (!names || !name)
        return -1;
    // The nullptr is the only end mark, so a list without one would be read past its end. The
    // search goes up from 0, so if a name occurs twice the lower position is returned.
    for (int i = 0; names[i]; ++i)
        if (std::strcmp(names[i], name) == 0)
            return i;
    // -1 cannot be a position, so it is distinct from a match at 0. Test for it before converting
    // the result to an unsigned type or using it as an index.
    return -1;
}

// Counts by walking to the terminator on each call, so in a loop over a long list it is cheaper to
// keep the result than to call it in the condition.
unsigned getNameCount(const char* const* names)
{
    unsigned n = 0;
    // The null test comes first, so a null list ends the loop before anything is read and the
    // count stays 0.
    while (names && names[n])
        ++n;
    // The terminator is not counted: for the index types n stops at 3, the position of the
    // nullptr, and valid positions are 0 to n - 1.
    return n;
}

} // namespace zorvex::video
