#version 330 core
in vec2 vUv;
in vec4 vColor;
in vec3 vWorld;
flat in float vShape;
out vec4 fragColor;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform vec3 uCamPos;
void main() {
    float r = length(vUv);
    float a;
    if (vShape > 1.5) a = smoothstep(1.0, 0.0, r);
    else if (vShape > 0.5) a = (1.0 - abs(vUv.x)) * smoothstep(1.0, 0.5, abs(vUv.y));
    else a = smoothstep(1.0, 0.25, r);
    if (a <= 0.003) discard;
    float fd = uFogDensity * length(vWorld - uCamPos);
    float f = exp(-fd * fd);
    fragColor = vec4(mix(uFogColor, vColor.rgb, f), vColor.a * a);
}
