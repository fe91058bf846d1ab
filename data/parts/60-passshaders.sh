# The shaders of the render passes: the glow blur ("shaders/glow.cg"), the shadow casters
# ("shaders/shadow.cg") and the shadow-map blur ("shaders/shadowblur.cg"), each with a
# vertex and a fragment section for the OpenGL 4 renderer, and their "ShaderList" rows.
# Sourced by make_sample_data.sh with $root, $src and $out set.
mkdir -p "$src/dat" "$src/shaders"

# The renderer's shader list: shader name, vertex factory, fragment factory. The rows go into
# dat/effects.dat, the file read before the renderer starts: the factories are registered
# once, at start-up, and a list that arrives in a later file would not be seen.
cat >> "$src/dat/effects.dat" <<'FX'

InfoList "ShaderList" {
	- "shaders/glow.cg GlowVPClassFactory GlowFPClassFactory" ;
	- "shaders/shadow.cg GenericVPClassFactory GenericFPClassFactory" ;
	- "shaders/shadowblur.cg ShadowBlurVPClassFactory ShadowBlurFPClassFactory" ;
}
FX

# The glow blur: four taps around each pixel, offsets from the pass (o0-o3 to the fragment
# stage, the same values as T0_Offset-T3_Offset to the vertex stage), weights W0-W3, samplers
# T0-T3 (all the source). Each tap is read where the vertex stage put it and where the
# fragment stage's offset puts it (the same texel) and the two averaged. The programs announce
# no tap count, so the pass uses four. The quad is drawn only into render targets, which this
# renderer fills upside down so that they read upright: the vertex stage flips y to match (and
# keeps the quad's front face towards the viewer).
cat > "$src/shaders/glow.cg.glcore4" <<'GLSL'
//!!GLSLvs1.5
in vec3 input_position;
in vec4 input_color;
in vec2 input_tex0;
uniform mat4 ModelViewProj_matrix;
uniform vec4 T0_Offset;
uniform vec4 T1_Offset;
uniform vec4 T2_Offset;
uniform vec4 T3_Offset;
out vec2 glow_uv;
out vec2 glow_uv0;
out vec2 glow_uv1;
out vec2 glow_uv2;
out vec2 glow_uv3;
void main()
{
    gl_Position = ModelViewProj_matrix * vec4(input_position, 1.0);
    gl_Position.y = -gl_Position.y;
    glow_uv = input_tex0;
    glow_uv0 = input_tex0 + T0_Offset.xy;
    glow_uv1 = input_tex0 + T1_Offset.xy;
    glow_uv2 = input_tex0 + T2_Offset.xy;
    glow_uv3 = input_tex0 + T3_Offset.xy;
}
//end !!GLSLvs1.5
//!!GLSLfs1.5
uniform sampler2D T0;
uniform sampler2D T1;
uniform sampler2D T2;
uniform sampler2D T3;
uniform vec4 W0;
uniform vec4 W1;
uniform vec4 W2;
uniform vec4 W3;
uniform vec4 o0;
uniform vec4 o1;
uniform vec4 o2;
uniform vec4 o3;
in vec2 glow_uv;
in vec2 glow_uv0;
in vec2 glow_uv1;
in vec2 glow_uv2;
in vec2 glow_uv3;
out vec4 fragColor;
vec4 tap(sampler2D t, vec2 fromVertex, vec4 offset)
{
    return 0.5 * (texture(t, fromVertex) + texture(t, glow_uv + offset.xy));
}
void main()
{
    vec4 sum = tap(T0, glow_uv0, o0) * W0;
    sum += tap(T1, glow_uv1, o1) * W1;
    sum += tap(T2, glow_uv2, o2) * W2;
    sum += tap(T3, glow_uv3, o3) * W3;
    fragColor = sum;
}
//end !!GLSLfs1.5
GLSL

# The shadow casters: depth from the light camera, written as a colour (the maps clear to
# white: nothing in the way).
cat > "$src/shaders/shadow.cg.glcore4" <<'GLSL'
//!!GLSLvs1.5
in vec3 input_position;
uniform mat4 ModelViewProj_matrix;
out float shadow_depth;
void main()
{
    gl_Position = ModelViewProj_matrix * vec4(input_position, 1.0);
    shadow_depth = gl_Position.z / gl_Position.w * 0.5 + 0.5;
}
//end !!GLSLvs1.5
//!!GLSLfs1.5
in float shadow_depth;
out vec4 fragColor;
void main()
{
    fragColor = vec4(shadow_depth, shadow_depth * shadow_depth, 0.0, 1.0);
}
//end !!GLSLfs1.5
GLSL

# The shadow-map blur: a full-screen quad; BaseTexture is the map, TexelSize one texel. Drawn
# into render targets only: y flipped as for the glow blur.
cat > "$src/shaders/shadowblur.cg.glcore4" <<'GLSL'
//!!GLSLvs1.5
in vec3 input_position;
in vec2 input_tex0;
out vec2 blur_uv;
void main()
{
    gl_Position = vec4(input_position.x, -input_position.y, 0.0, 1.0);
    blur_uv = input_tex0;
}
//end !!GLSLvs1.5
//!!GLSLfs1.5
uniform sampler2D BaseTexture;
uniform vec4 TexelSize;
in vec2 blur_uv;
out vec4 fragColor;
void main()
{
    vec2 d = vec2(TexelSize.x, 0.0);
    fragColor = (texture(BaseTexture, blur_uv - d) + texture(BaseTexture, blur_uv) * 2.0 +
                 texture(BaseTexture, blur_uv + d)) * 0.25;
}
//end !!GLSLfs1.5
GLSL
