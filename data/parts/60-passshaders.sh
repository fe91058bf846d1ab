# The shaders of the render passes: the glow blur ("shaders/glow.cg"), the shadow casters
# ("shaders/shadow.cg") and the shadow-map blur ("shaders/shadowblur.cg"), and the material
# shader of the sample ship's hull ("shaders/hull.cg", a shadow receiver), each with a vertex
# and a fragment section for the OpenGL 4 renderer, and their "ShaderList" rows.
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
	- "shaders/hull.cg GenericVPClassFactory GenericFPClassFactory" ;
}
FX

# The glow blur: four taps around each pixel, offsets from the pass (o0-o3 to the fragment
# stage, the same values as T0_Offset-T3_Offset to the vertex stage), weights W0-W3, samplers
# T0-T3 (all the source). Each tap is read once, at the mean of where the vertex stage put it
# and where the fragment stage's offset puts it (the same texel: one read in place of two
# averaged, the pass's cost on a software rasteriser being its texel reads). The programs announce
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
    return texture(t, 0.5 * (fromVertex + glow_uv + offset.xy));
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

# The shadow maps are colour targets of 8 bits a channel, and the light camera's depth runs
# over 40000 m: each map texel holds its depth (0 to 1) spread over red, green and blue, 24
# bits in all (the maps clear to white: nothing in the way, deeper than any caster). The
# casters write it, the blur and the receivers read it.
shadow_depth_glsl='vec3 packShadowDepth(float d)
{
    vec3 c = fract(d * vec3(1.0, 255.0, 65025.0));
    return c - c.yzz * vec3(1.0 / 255.0, 1.0 / 255.0, 0.0);
}
float unpackShadowDepth(vec3 c)
{
    return dot(c, vec3(1.0, 1.0 / 255.0, 1.0 / 65025.0));
}'

# The shadow casters: depth from the light camera.
cat > "$src/shaders/shadow.cg.glcore4" <<GLSL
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
$shadow_depth_glsl
void main()
{
    fragColor = vec4(packShadowDepth(shadow_depth), 1.0);
}
//end !!GLSLfs1.5
GLSL

# The shadow-map blur: a full-screen quad; BaseTexture is the map, TexelSize one texel. Drawn
# into render targets only: y flipped as for the glow blur. The depths of three neighbours
# are averaged (the packed colours themselves cannot be).
cat > "$src/shaders/shadowblur.cg.glcore4" <<GLSL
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
$shadow_depth_glsl
float depthAt(vec2 uv)
{
    return unpackShadowDepth(texture(BaseTexture, uv).rgb);
}
void main()
{
    vec2 d = vec2(TexelSize.x, 0.0);
    float depth = (depthAt(blur_uv - d) + depthAt(blur_uv) * 2.0 + depthAt(blur_uv + d)) * 0.25;
    fragColor = vec4(packShadowDepth(depth), 1.0);
}
//end !!GLSLfs1.5
GLSL

# The hull of the sample ship: its diffuse map lit by light 0 with a highlight, over the
# renderer's ambient light, and darkened where the shadow maps hold a caster between the
# light and the surface. The vertex stage hands on the position in the light space of each
# cascade (the view-to-light matrices); the fragment stage takes the first cascade whose map
# covers the point (each cascade's scale and offset, texel-snapped by the shadow pass), reads
# the depths of the 3 x 3 texels around it from that cascade's quarter of the atlas (half a
# map a side while the second split is set, ShadowParams.w; the whole map otherwise) and
# compares them with its own, less the cascade's bias (ShadowBias, in units of the cascade's
# half width). A point behind a caster keeps the minimum attenuation (ShadowParams.y, 1 while
# shadows are off) of its direct light.
# Where a cascade lies in the texture: the renderer fills a render target upside down, so that
# it reads upright with the top row first. The casters' projection is flipped in y (light-space
# +y lands on the viewport's first texel row), and a viewport's y, measured from the top of
# the picture, counts from the texture's last row: cascades 0 and 1 (viewport y 0) take the
# texel rows from the middle to the last, 2 and 3 the rows before the middle.
cat > "$src/shaders/hull.cg.glcore4" <<GLSL
//!!GLSLvs1.5
in vec3 input_position;
in vec3 input_normal;
in vec2 input_tex0;
uniform mat4 ModelViewProj_matrix;
uniform mat4 ModelView_matrix;
uniform mat4 View0ToLight_matrix;
uniform mat4 View1ToLight_matrix;
uniform mat4 View2ToLight_matrix;
uniform mat4 View3ToLight_matrix;
out vec2 hull_uv;
out vec3 hull_normalV;
out vec3 hull_positionV;
out vec3 hull_light0;
out vec3 hull_light1;
out vec3 hull_light2;
out vec3 hull_light3;
void main()
{
    vec4 positionV = ModelView_matrix * vec4(input_position, 1.0);
    gl_Position = ModelViewProj_matrix * vec4(input_position, 1.0);
    hull_uv = input_tex0;
    hull_normalV = mat3(ModelView_matrix) * input_normal;
    hull_positionV = positionV.xyz;
    hull_light0 = (View0ToLight_matrix * positionV).xyz;
    hull_light1 = (View1ToLight_matrix * positionV).xyz;
    hull_light2 = (View2ToLight_matrix * positionV).xyz;
    hull_light3 = (View3ToLight_matrix * positionV).xyz;
}
//end !!GLSLvs1.5
//!!GLSLfs1.5
uniform sampler2D BaseTexture;
uniform sampler2D ShadowMap0;
uniform vec4 ShadowScale[4];
uniform vec4 ShadowOffset[4];
uniform vec4 ShadowParams;
uniform vec4 ShadowBias;
uniform vec3 Light0Color;
uniform vec3 Light0VecV;
uniform vec3 AmbientColor;
in vec2 hull_uv;
in vec3 hull_normalV;
in vec3 hull_positionV;
in vec3 hull_light0;
in vec3 hull_light1;
in vec3 hull_light2;
in vec3 hull_light3;
out vec4 fragColor;
$shadow_depth_glsl
float visibility()
{
    vec3 light[4] = vec3[4](hull_light0, hull_light1, hull_light2, hull_light3);
    for (int k = 0; k < 4; k++) {
        if (ShadowScale[k].x <= 0.0)
            continue;
        vec3 c = light[k] * ShadowScale[k].xyz + ShadowOffset[k].xyz;
        if (abs(c.x) > 0.98 || abs(c.y) > 0.98)
            continue;
        vec2 quarter = vec2(textureSize(ShadowMap0, 0)) * ShadowParams.w;
        ivec2 lo = ShadowParams.w < 1.0 ? ivec2(vec2(float(k & 1), 1.0 - float((k >> 1) & 1)) * quarter) : ivec2(0);
        ivec2 hi = lo + ivec2(quarter) - 1;
        ivec2 texel = lo + ivec2(vec2(c.x * 0.5 + 0.5, 0.5 - c.y * 0.5) * quarter);
        float depth = c.z - ShadowBias[k] / ShadowScale[k].x / 40000.0;
        float lit = 0.0;
        for (int y = -1; y <= 1; y++)
            for (int x = -1; x <= 1; x++) {
                vec3 t = texelFetch(ShadowMap0, clamp(texel + ivec2(x, y), lo, hi), 0).rgb;
                lit += depth <= unpackShadowDepth(t) ? 1.0 : 0.0;
            }
        return lit / 9.0;
    }
    return 1.0;
}
void main()
{
    vec4 base = texture(BaseTexture, hull_uv);
    vec3 n = normalize(hull_normalV);
    vec3 l = normalize(Light0VecV);
    float diffuse = max(dot(n, l), 0.0);
    vec3 h = normalize(l + normalize(-hull_positionV));
    float specular = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), 40.0) * 0.35 : 0.0;
    float shadow = mix(ShadowParams.y, 1.0, visibility());
    vec3 direct = Light0Color * (diffuse * base.rgb + specular) * shadow;
    fragColor = vec4(AmbientColor * base.rgb + direct, base.a);
}
//end !!GLSLfs1.5
GLSL

# The sample ship's hull material: an effect material under the model's material name, so
# that the model's own material gives way to it; drawn with the hull shader and the ship's
# diffuse map.
cat >> "$src/dat/materials.dat" <<'FX'

FXMat "shuttle" {
	Texture = "textures/shuttle.png" ;
	VertexProgram = "shaders/hull.cg" ;
	PixelProgram = "shaders/hull.cg" ;
}
FX
