import { shaderMaterial } from '@react-three/drei';
import { Color, type Matrix4, type ShaderMaterial, type Texture, type Vector2, type Vector3, type Vector4 } from 'three';

/**
 * A uniform's default: a number, a CSS colour text (read as sRGB, held in linear light), a
 * vector, or a function giving a shared placeholder texture (each instance gets its own
 * texture object of it).
 */
export type UniformDefault = number | `#${string}` | Vector2 | Vector3 | Vector4 | Matrix4 | (() => Texture);

type UniformValueOf<D> = D extends number ? number : D extends string ? Color : D extends () => Texture ? Texture : D;

export type MaterialUniformValues<D extends Record<string, UniformDefault>> = {
  -readonly [K in keyof D]: UniformValueOf<D[K]>;
};

/** An instance: a shader material whose uniforms are also properties of the same names. */
export type RegisteredMaterial<D extends Record<string, UniformDefault>> = ShaderMaterial & MaterialUniformValues<D>;

export interface RegisteredMaterialClass<D extends Record<string, UniformDefault>> {
  new (parameters?: ConstructorParameters<typeof ShaderMaterial>[0]): RegisteredMaterial<D>;
  readonly key: string;
  readonly materialName: string;
  readonly uniformDefaults: Readonly<D>;
}

/**
 * Makes a registered material class from its uniform table and two GLSL sources. Every
 * instance owns its uniform objects: colours and vectors are copied, placeholder textures
 * are fresh texture objects, so changing one instance never reaches another.
 */
export function defineMaterial<const D extends Record<string, UniformDefault>>(
  name: string,
  defaults: D,
  vertexShader: string,
  fragmentShader: string,
): RegisteredMaterialClass<D> {
  const initial: Record<string, unknown> = {};
  const placeholders: [string, () => Texture][] = [];
  for (const [key, value] of Object.entries(defaults)) {
    if (typeof value === 'function') {
      placeholders.push([key, value]);
      initial[key] = null;
    } else if (typeof value === 'string') {
      initial[key] = new Color(value);
    } else {
      initial[key] = value;
    }
  }
  const Base = shaderMaterial(initial as Record<string, number | Color | Vector2 | Vector3 | Vector4 | Matrix4 | null>, vertexShader, fragmentShader, (m) => {
    if (!m) return;
    m.name = name;
    for (const [key, make] of placeholders) m.uniforms[key].value = make().clone();
  });
  const cls = Base as unknown as RegisteredMaterialClass<D> & { materialName: string; uniformDefaults: D };
  Object.defineProperty(cls, 'materialName', { value: name });
  Object.defineProperty(cls, 'uniformDefaults', { value: defaults });
  Object.defineProperty(cls, 'name', { value: name });
  return cls;
}
