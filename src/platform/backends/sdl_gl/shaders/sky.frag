#version 330 core
in vec3 vRay;
out vec4 fragColor;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
void main() {
    vec3 dir = normalize(vRay);
    vec3 c = dir.y > 0.0 ? mix(uHorizon, uSky, pow(clamp(dir.y * 1.6, 0.0, 1.0), 0.7))
                         : uHorizon * 0.92;
    float sd = max(dot(dir, -uSunDir), 0.0);
    c += uSunColor * (pow(sd, 600.0) * 1.2 + pow(sd, 24.0) * 0.12);
    fragColor = vec4(c, 1.0);
}
