
in vec3 vWorld;
flat in vec3 vNormal;
flat in vec4 vColor;
flat in vec4 vEmission;
out vec4 fragColor;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform vec3 uCamPos;
#if CUT
// What stands in a cone from the camera round the way to the followed point (its radius at
// the point), short of the point by a clearance, is drawn see-through: an ordered dither
// leaves out three pixels in four at the cone's heart, fewer towards its wall.
flat in float vCut;
uniform vec3 uCutTo;
uniform vec2 uCutSize;  // radius, clearance
const int kBayer[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
#endif
#if POINTS > 0
uniform vec4 uPointPos[POINTS];
uniform vec3 uPointColor[POINTS];
// The first two lamps may be spots (the view's nearest headlights go there): a cone's axis
// and -cos(edge), both over the width of its soft edge; a lamp shining all round has
// (0, 0, 0, 1). The cone costs at every pixel, so the other lamps shine all round.
uniform vec4 uPointCone[POINTS > 1 ? 2 : 1];
#endif
#if SHADOWS
// The sun's projection is orthographic: its position follows from the world position with
// no divide, and working it out per pixel (on the rasteriser's threads) is cheaper than
// interpolating it (on the main thread's triangle setup).
uniform mat4 uShadowVP;
uniform float uShadowTexel;
uniform sampler2DShadow uShadowMap;
// Four filtered taps half a texel apart: each is a 2 x 2 comparison, together a 3 x 3
// footprint with smooth weights, so the map's texels do not show as steps up close.
float shadowAt(float ndl) {
    vec3 p = (uShadowVP * vec4(vWorld, 1.0)).xyz * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float z = p.z - (0.0008 + 0.002 * (1.0 - ndl));
    vec2 h = vec2(0.5 * uShadowTexel, -0.5 * uShadowTexel);
    return 0.25 * (textureLod(uShadowMap, vec3(p.xy - h.xx, z), 0.0) +
                   textureLod(uShadowMap, vec3(p.xy + h.xy, z), 0.0) +
                   textureLod(uShadowMap, vec3(p.xy - h.xy, z), 0.0) +
                   textureLod(uShadowMap, vec3(p.xy + h.xx, z), 0.0));
}
#endif
void main() {
#if CUT
    if (vCut > 0.5) {
        vec3 ab = uCutTo - uCamPos;
        float len = max(length(ab), 1e-3);
        vec3 rel = vWorld - uCamPos;
        float along = dot(rel, ab) / len;
        // A cone from the eye: on screen a round hole of the radius the point shows at.
        float off = length(rel - ab * (along / len)) * len / max(along, 1e-3);
        float keep = max(smoothstep(0.6, 1.0, off / uCutSize.x),
                         smoothstep(len - uCutSize.y - 2.0, len - uCutSize.y, along));
        ivec2 q = ivec2(gl_FragCoord.xy) & 3;
        if ((float(kBayer[q.y * 4 + q.x]) + 0.5) / 16.0 >= mix(0.25, 1.0, keep)) discard;
    }
#endif
    vec3 col = vColor.rgb;
    if (vEmission.a < 0.5) {
        vec3 n = normalize(vNormal);
        float ndl = max(dot(n, -uSunDir), 0.0);
#if SHADOWS
        float sh = ndl > 0.0 ? shadowAt(ndl) : 1.0;
#else
        float sh = 1.0;
#endif
        vec3 light = uAmbient * (0.7 + 0.3 * n.y) + uSunColor * ndl * sh;
#if POINTS > 0
        // w holds 1 / range. Written out light by light: constant indices keep the uniforms
        // out of per-pixel gathers.
#define LAMP(i, CONE)                                                          \
        {                                                                      \
            vec3 d = uPointPos[i].xyz - vWorld;                                \
            float d2 = dot(d, d);                                              \
            float inv = inversesqrt(max(d2, 1e-8));                            \
            float att = max(1.0 - d2 * inv * uPointPos[i].w, 0.0);             \
            CONE(i)                                                            \
            light += uPointColor[i] * (att * att * max(dot(n, d) * inv, 0.0)); \
        }
#define WITH_CONE(i) att *= clamp(uPointCone[i].w - dot(d, uPointCone[i].xyz) * inv, 0.0, 1.0);
#define NO_CONE(i)
#define POINT_LIGHT(i) LAMP(i, NO_CONE)
        LAMP(0, WITH_CONE)
#if POINTS > 1
        LAMP(1, WITH_CONE)
#endif
#if POINTS > 2
        POINT_LIGHT(2)
        POINT_LIGHT(3)
#endif
#if POINTS > 4
        POINT_LIGHT(4)
        POINT_LIGHT(5)
        POINT_LIGHT(6)
        POINT_LIGHT(7)
#endif
#endif
        col *= light;
    }
    col += vEmission.rgb;
    float fd = uFogDensity * length(vWorld - uCamPos);
    float f = exp(-fd * fd);
    fragColor = vec4(mix(uFogColor, col, f), vColor.a);
}
