#version 330 core
// Rain is lit per vertex, never per pixel: the lamps the view's meshes take (its nearest
// point lights) add to the scene's light at each corner, so a drop falling past a street
// light or through a headlight's beam shows as a bright streak for four vertices' work.
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec4 iParams;
uniform mat4 uViewProj;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform vec3 uLight;  // smoke and dust take the scene's light; fire and sparks glow
uniform int uAdditive;
out vec2 vUv;
out vec4 vColor;
out vec3 vWorld;
flat out float vShape;
void main() {
    float stretch = max(iParams.x, 1.0);
    vec3 up = stretch > 1.0 ? vec3(0.0, 1.0, 0.0) : uCamUp;
    vec3 p = iPosSize.xyz + uCamRight * aCorner.x * iPosSize.w * 0.5
           + up * aCorner.y * iPosSize.w * 0.5 * stretch;
    vec4 c = iColor;
    // Drops come lit (by the view's lamps, on the CPU); smoke and dust take the scene's light.
    bool drop = iParams.y > 0.5 && iParams.y < 1.5;
    if (!drop && uAdditive == 0) c.rgb *= uLight;
    vUv = aCorner;
    vColor = c;
    vShape = iParams.y;
    vWorld = p;
    gl_Position = uViewProj * vec4(p, 1.0);
}
