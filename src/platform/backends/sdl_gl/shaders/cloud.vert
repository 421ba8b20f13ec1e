#version 330 core
// A cloud: a horizontal quad whose soft shape is three overlapping lobes placed by its seed.
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec2 aShape;  // seed 0..1, opacity
uniform mat4 uViewProj;
out vec2 vUv;
out vec3 vWorld;
flat out vec4 vLobes;
flat out float vAlpha;
void main() {
    float s = aShape.x * 6.2831853;
    vLobes = 0.4 * vec4(cos(s), sin(s), cos(s + 2.4), sin(s + 2.4));
    vAlpha = aShape.y;
    vUv = aUv;
    vWorld = aPos;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
