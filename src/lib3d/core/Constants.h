#pragma once
// The one table of integer constants of the 3D library. Every setting that picks among fixed
// alternatives (sides, blending, wrapping, filters, texel types and formats, encodings, tone
// mapping, shadow maps, ...) is stored as a plain integer from here; the values are stored in JSON
// and copied into shader text, so they never change. Gaps in a group (305, 1019, 1032, 1034, 3003)
// are deliberately unassigned.
namespace lib3d {

// Sides (material `side`).
inline constexpr int FrontSide = 0;
inline constexpr int BackSide = 1;
inline constexpr int DoubleSide = 2;

// Blending (material `blending`).
inline constexpr int NoBlending = 0;
inline constexpr int NormalBlending = 1;
inline constexpr int AdditiveBlending = 2;
inline constexpr int SubtractiveBlending = 3;
inline constexpr int MultiplyBlending = 4;
inline constexpr int CustomBlending = 5;

// Blend equations (material `blendEquation`).
inline constexpr int AddEquation = 100;
inline constexpr int SubtractEquation = 101;
inline constexpr int ReverseSubtractEquation = 102;
inline constexpr int MinEquation = 103;
inline constexpr int MaxEquation = 104;

// Blend factors (material `blendSrc`, `blendDst`, `blendSrcAlpha`, `blendDstAlpha`).
inline constexpr int ZeroFactor = 200;
inline constexpr int OneFactor = 201;
inline constexpr int SrcColorFactor = 202;
inline constexpr int OneMinusSrcColorFactor = 203;
inline constexpr int SrcAlphaFactor = 204;
inline constexpr int OneMinusSrcAlphaFactor = 205;
inline constexpr int DstAlphaFactor = 206;
inline constexpr int OneMinusDstAlphaFactor = 207;
inline constexpr int DstColorFactor = 208;
inline constexpr int OneMinusDstColorFactor = 209;
inline constexpr int SrcAlphaSaturateFactor = 210;

// The only depth function: every material holds it and the renderer always tests with it.
inline constexpr int LessEqualDepth = 3;

// Stencil values are the GL enumerants themselves and reach GL unconverted.
inline constexpr int AlwaysStencilFunc = 519;
inline constexpr int KeepStencilOp = 7680;

// Texture mappings (texture `mapping`).
inline constexpr int UVMapping = 300;
inline constexpr int CubeReflectionMapping = 301;
inline constexpr int CubeRefractionMapping = 302;
inline constexpr int EquirectangularReflectionMapping = 303;
inline constexpr int EquirectangularRefractionMapping = 304;
inline constexpr int CubeUVReflectionMapping = 306;

// Wrapping (texture `wrapS`, `wrapT`, `wrapR`).
inline constexpr int RepeatWrapping = 1000;
inline constexpr int ClampToEdgeWrapping = 1001;
inline constexpr int MirroredRepeatWrapping = 1002;

// Filters (texture `magFilter`, `minFilter`). Nearest and Linear never need mipmaps.
inline constexpr int NearestFilter = 1003;
inline constexpr int NearestMipmapNearestFilter = 1004;
inline constexpr int NearestMipmapLinearFilter = 1005;
inline constexpr int LinearFilter = 1006;
inline constexpr int LinearMipmapNearestFilter = 1007;
inline constexpr int LinearMipmapLinearFilter = 1008;

// Texel data types (texture `type`).
inline constexpr int UnsignedByteType = 1009;
inline constexpr int ByteType = 1010;
inline constexpr int ShortType = 1011;
inline constexpr int UnsignedShortType = 1012;
inline constexpr int IntType = 1013;
inline constexpr int UnsignedIntType = 1014;
inline constexpr int FloatType = 1015;
inline constexpr int HalfFloatType = 1016;
inline constexpr int UnsignedShort4444Type = 1017;
inline constexpr int UnsignedShort5551Type = 1018;
inline constexpr int UnsignedInt248Type = 1020;

// Texel formats (texture `format`). Compressed formats carry their GL enumerant instead of a name
// here.
inline constexpr int AlphaFormat = 1021;
inline constexpr int RGBFormat = 1022; // uploaded as RGBA, with a warning
inline constexpr int RGBAFormat = 1023;
inline constexpr int LuminanceFormat = 1024;
inline constexpr int LuminanceAlphaFormat = 1025;
inline constexpr int DepthFormat = 1026;
inline constexpr int DepthStencilFormat = 1027;
inline constexpr int RedFormat = 1028;
inline constexpr int RedIntegerFormat = 1029;
inline constexpr int RGFormat = 1030;
inline constexpr int RGIntegerFormat = 1031;
inline constexpr int RGBAIntegerFormat = 1033;
inline constexpr int SRGBAFormat = 1035;

// Encodings (texture `encoding`, the renderer's output encoding).
inline constexpr int LinearEncoding = 3000;
inline constexpr int sRGBEncoding = 3001;
inline constexpr int RGBEEncoding = 3002;
inline constexpr int RGBM7Encoding = 3004;
inline constexpr int RGBM16Encoding = 3005;
inline constexpr int RGBDEncoding = 3006;
inline constexpr int GammaEncoding = 3007;

// Tone mapping (the renderer's `toneMapping`).
inline constexpr int NoToneMapping = 0;
inline constexpr int LinearToneMapping = 1;
inline constexpr int ReinhardToneMapping = 2;
inline constexpr int OptimizedCineonToneMapping = 3;
inline constexpr int ACESFilmicToneMapping = 4;
inline constexpr int CustomToneMapping = 5;

// Shadow-map types (the renderer's shadow map `type`).
inline constexpr int BasicShadowMap = 0;
inline constexpr int PCFShadowMap = 1;
inline constexpr int PCFSoftShadowMap = 2;
inline constexpr int VSMShadowMap = 3;

// Combine operations (material `combine`).
inline constexpr int MultiplyCombine = 0;
inline constexpr int MixCombine = 1;
inline constexpr int AddCombine = 2;

// Normal-map types (material `normalMapType`).
inline constexpr int TangentSpaceNormalMap = 0;
inline constexpr int ObjectSpaceNormalMap = 1;

// Depth packing (material `depthPacking`); the value is written into shader text.
inline constexpr int BasicDepthPacking = 3200;
inline constexpr int RGBADepthPacking = 3201;

// Usage (buffer attribute `usage`): the GL STATIC_DRAW enumerant itself.
inline constexpr int StaticDrawUsage = 35044;

// Draw modes of primitives that are not plain triangle lists.
inline constexpr int TriangleStripDrawMode = 1;
inline constexpr int TriangleFanDrawMode = 2;

} // namespace lib3d
