#version 330 core
in vec2 vUv;
in vec3 vWorld;
flat in vec4 vLobes;
flat in float vAlpha;
out vec4 fragColor;
uniform vec3 uColor;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform vec3 uCamPos;
void main() {
    float a = max(1.0 - length(vUv * 1.2),
                  max(1.0 - length((vUv - vLobes.xy) * 1.9), 1.0 - length((vUv - vLobes.zw) * 1.6)));
    a = smoothstep(0.0, 0.75, a) * vAlpha;
    if (a <= 0.003) discard;
    float fd = uFogDensity * length(vWorld - uCamPos);
    fragColor = vec4(mix(uFogColor, uColor, exp(-fd * fd)), a);
}
