#version 330 core
in vec4 vColor;
in vec3 vWorld;
out vec4 fragColor;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform vec3 uCamPos;
void main() {
    float fd = uFogDensity * length(vWorld - uCamPos);
    float f = exp(-fd * fd);
    fragColor = vec4(mix(uFogColor, vColor.rgb, f), vColor.a * f);
}
