-- Community: the association's timeline of posts with images, reactions, threaded comments and
-- shares, the members' community profiles, and the members' side of platform broadcasts (the
-- deliveries of a broadcast to each association, with their reactions, comments and shares).
--
-- Clients never write these tables: every change goes through the procedures below, which act
-- as the caller and check every id they are given against the caller's association. Reads of
-- the community tables are kept to active users of the same association; the broadcast tables
-- are closed to clients, who read what they may through the procedures. Errors carry their HTTP
-- status in the SQLSTATE (PT400 bad input, PT403 refused, PT404 not found or not visible).

-- Tables ------------------------------------------------------------------------------------------

create table public.community_posts (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  author_user_id uuid not null,
  post_kind text not null default 'post',
  body text not null default '',
  original_post_id uuid,
  deleted_at timestamptz,
  deleted_reason text,
  edited_at timestamptz,
  created_at timestamptz not null default now(),
  constraint community_posts_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint community_posts_author_user_id_fkey foreign key (author_user_id)
    references public.users (id) on delete cascade,
  constraint community_posts_original_post_id_fkey foreign key (original_post_id)
    references public.community_posts (id) on delete set null,
  constraint community_posts_kind_check check (post_kind in ('post', 'share')),
  constraint community_posts_sizes check (length(body) <= 10000
                                          and coalesce(length(deleted_reason), 0) <= 500)
);
create index community_posts_timeline_idx
  on public.community_posts (association_id, created_at desc, id desc) where deleted_at is null;
create index community_posts_author_idx
  on public.community_posts (author_user_id, created_at desc, id desc) where deleted_at is null;
create index community_posts_original_idx on public.community_posts (original_post_id);

create table public.community_post_media (
  id uuid primary key default gen_random_uuid(),
  post_id uuid not null,
  storage_path text not null,
  mime_type text not null,
  byte_size integer not null,
  sort_order integer not null default 0,
  constraint community_post_media_post_id_fkey foreign key (post_id)
    references public.community_posts (id) on delete cascade
);
create index community_post_media_post_idx on public.community_post_media (post_id, sort_order);

create table public.community_post_reactions (
  post_id uuid not null,
  user_id uuid not null,
  reaction_type text not null default 'like',
  created_at timestamptz not null default now(),
  primary key (post_id, user_id, reaction_type),
  constraint community_post_reactions_post_id_fkey foreign key (post_id)
    references public.community_posts (id) on delete cascade,
  constraint community_post_reactions_user_id_fkey foreign key (user_id)
    references public.users (id) on delete cascade
);

create table public.community_post_comments (
  id uuid primary key default gen_random_uuid(),
  post_id uuid not null,
  association_id uuid not null,
  parent_comment_id uuid,
  author_user_id uuid not null,
  body text not null,
  created_at timestamptz not null default now(),
  edited_at timestamptz,
  deleted_at timestamptz,
  constraint community_post_comments_post_id_fkey foreign key (post_id)
    references public.community_posts (id) on delete cascade,
  constraint community_post_comments_parent_comment_id_fkey foreign key (parent_comment_id)
    references public.community_post_comments (id) on delete set null,
  constraint community_post_comments_author_user_id_fkey foreign key (author_user_id)
    references public.users (id) on delete cascade,
  constraint community_post_comments_sizes check (length(body) between 1 and 5000)
);
create index community_post_comments_post_idx
  on public.community_post_comments (post_id, created_at desc);

create table public.community_profiles (
  user_id uuid primary key,
  bio text,
  show_location boolean not null default true,
  cover_image_path text,
  updated_at timestamptz not null default now(),
  constraint community_profiles_user_id_fkey foreign key (user_id)
    references public.users (id) on delete cascade,
  constraint community_profiles_sizes check (coalesce(length(bio), 0) <= 500
                                             and coalesce(length(cover_image_path), 0) <= 300)
);

-- Exactly one row: the publisher's face in every association's timeline.
create table public.platform_broadcast_profile (
  id boolean primary key default true,
  display_name text,
  logo_path text,
  banner_path text,
  updated_at timestamptz not null default now(),
  constraint platform_broadcast_profile_single check (id)
);
insert into public.platform_broadcast_profile (id, display_name) values (true, 'Kelmar')
on conflict do nothing;

create table public.platform_broadcast_posts (
  id uuid primary key default gen_random_uuid(),
  body text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  deleted_at timestamptz,
  published_by_super_admin_id uuid,
  constraint platform_broadcast_posts_published_by_super_admin_id_fkey
    foreign key (published_by_super_admin_id) references public.super_admins (id)
    on delete set null
);

create table public.platform_broadcast_media (
  id uuid primary key default gen_random_uuid(),
  broadcast_id uuid not null,
  storage_path text not null,
  mime_type text not null,
  byte_size integer not null,
  sort_order integer not null default 0,
  constraint platform_broadcast_media_broadcast_id_fkey foreign key (broadcast_id)
    references public.platform_broadcast_posts (id) on delete cascade
);
create index platform_broadcast_media_broadcast_idx
  on public.platform_broadcast_media (broadcast_id, sort_order);

create table public.platform_broadcast_deliveries (
  id uuid primary key default gen_random_uuid(),
  broadcast_id uuid not null references public.platform_broadcast_posts (id) on delete cascade,
  association_id uuid not null references public.associations (id) on delete cascade,
  created_at timestamptz not null default now(),
  unique (broadcast_id, association_id)
);
create index platform_broadcast_deliveries_association_idx
  on public.platform_broadcast_deliveries (association_id);

create table public.platform_broadcast_reactions (
  delivery_id uuid not null references public.platform_broadcast_deliveries (id)
    on delete cascade,
  user_id uuid not null references public.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  primary key (delivery_id, user_id)
);

create table public.platform_broadcast_comments (
  id uuid primary key default gen_random_uuid(),
  delivery_id uuid not null references public.platform_broadcast_deliveries (id)
    on delete cascade,
  parent_comment_id uuid references public.platform_broadcast_comments (id) on delete set null,
  author_user_id uuid not null references public.users (id) on delete cascade,
  body text not null,
  created_at timestamptz not null default now(),
  deleted_at timestamptz,
  constraint platform_broadcast_comments_sizes check (length(body) between 1 and 5000)
);
create index platform_broadcast_comments_delivery_idx
  on public.platform_broadcast_comments (delivery_id, created_at desc);

create table public.platform_broadcast_shares (
  id uuid primary key default gen_random_uuid(),
  delivery_id uuid not null references public.platform_broadcast_deliveries (id)
    on delete cascade,
  user_id uuid not null references public.users (id) on delete cascade,
  body text not null default '',
  created_at timestamptz not null default now(),
  deleted_at timestamptz,
  constraint platform_broadcast_shares_sizes check (length(body) <= 10000)
);
create index platform_broadcast_shares_delivery_idx
  on public.platform_broadcast_shares (delivery_id);

-- Helpers ---------------------------------------------------------------------------------------

-- The association of user `u` (the caller may not be able to read that users row).
create or replace function kelmar.user_association(u uuid) returns uuid
language sql stable security definer set search_path = '' as $$
  select x.association_id from public.users x where x.id = u
$$;

-- Whether the caller may read the community rows of post `p`.
create or replace function kelmar.community_post_visible(p uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select kelmar.is_member_of(c.association_id)
                   from public.community_posts c where c.id = p), false)
$$;

-- The signed-in caller as the community procedures act: an active user of an open association.
create or replace function kelmar.community_caller(out user_id uuid, out association_id uuid)
language plpgsql stable security definer set search_path = '' as $$
begin
  select u.id, u.association_id into user_id, association_id
  from public.users u
  where u.id = auth.uid() and u.is_active is not false and u.association_id is not null;
  if user_id is null then
    raise exception 'Sign in to use the community.' using errcode = 'PT403';
  end if;
  if not kelmar.caller_can_write() then
    raise exception 'The association is not active.' using errcode = 'PT403';
  end if;
end
$$;

-- A live post of the caller's association, or PT404.
create or replace function kelmar.community_live_post(p_post_id uuid, p_association_id uuid)
returns public.community_posts
language plpgsql stable security definer set search_path = '' as $$
declare
  v public.community_posts;
begin
  select * into v from public.community_posts c
  where c.id = p_post_id and c.association_id = p_association_id and c.deleted_at is null;
  if v.id is null then
    raise exception 'The post was not found.' using errcode = 'PT404';
  end if;
  return v;
end
$$;

-- A delivery to the caller's association of a broadcast that is still live, or PT404.
create or replace function kelmar.broadcast_live_delivery(p_delivery_id uuid,
                                                          p_association_id uuid)
returns uuid
language plpgsql stable security definer set search_path = '' as $$
declare
  v uuid;
begin
  select d.id into v from public.platform_broadcast_deliveries d
  join public.platform_broadcast_posts b on b.id = d.broadcast_id
  where d.id = p_delivery_id and d.association_id = p_association_id and b.deleted_at is null;
  if v is null then
    raise exception 'The broadcast was not found.' using errcode = 'PT404';
  end if;
  return v;
end
$$;

-- The stored community image at `p_path` that the caller uploaded: under
-- `<caller's association>/<caller>/`, of a listed extension and image type. Its real type and
-- size come from the object, never from the call. PT400 when there is none.
create or replace function kelmar.community_own_image(p_path text, p_user_id uuid,
                                                      p_association_id uuid,
                                                      out mime_type text, out byte_size integer)
language plpgsql stable security definer set search_path = '' as $$
begin
  select o.metadata ->> 'mimetype', (o.metadata ->> 'size')::bigint::integer
  into mime_type, byte_size
  from storage.objects o
  where o.bucket_id = 'community-media' and o.name = p_path
    and array_length(storage.foldername(o.name), 1) = 2
    and (storage.foldername(o.name))[1] = p_association_id::text
    and (storage.foldername(o.name))[2] = p_user_id::text
    and lower(storage.extension(o.name)) in ('jpg', 'jpeg', 'png', 'webp')
    and o.metadata ->> 'mimetype' in ('image/jpeg', 'image/png', 'image/webp');
  if mime_type is null then
    raise exception 'The image was not found among your uploads.' using errcode = 'PT400';
  end if;
end
$$;

-- Whether the caller may read the object `p_name` of the broadcast bucket as a member: an image
-- of a live broadcast delivered to the caller's association, or the publisher's logo once any
-- broadcast has been delivered there.
create or replace function kelmar.broadcast_object_visible(p_name text) returns boolean
language sql stable security definer set search_path = '' as $$
  select kelmar.is_member_of(kelmar.my_association_id())
         and (exists (select 1 from public.platform_broadcast_media m
                      join public.platform_broadcast_posts b on b.id = m.broadcast_id
                      join public.platform_broadcast_deliveries d on d.broadcast_id = b.id
                      where m.storage_path = p_name and b.deleted_at is null
                        and d.association_id = kelmar.my_association_id())
              or (exists (select 1 from public.platform_broadcast_profile f
                          where f.logo_path = p_name)
                  and exists (select 1 from public.platform_broadcast_deliveries d
                              join public.platform_broadcast_posts b on b.id = d.broadcast_id
                              where b.deleted_at is null
                                and d.association_id = kelmar.my_association_id())))
$$;

-- Whether the caller may store or remove `p_name` in the community bucket: their own folder.
create or replace function kelmar.community_own_object(p_name text) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce(
    array_length(storage.foldername(p_name), 1) = 2
      and (storage.foldername(p_name))[1] = kelmar.my_association_id()::text
      and (storage.foldername(p_name))[2] = auth.uid()::text
      and coalesce(storage.filename(p_name), '') <> ''
      and kelmar.is_member_of(kelmar.my_association_id())
      and kelmar.caller_can_write(),
    false)
$$;

revoke execute on function kelmar.user_association(uuid), kelmar.community_post_visible(uuid),
  kelmar.community_caller(), kelmar.community_live_post(uuid, uuid),
  kelmar.broadcast_live_delivery(uuid, uuid), kelmar.community_own_image(text, uuid, uuid),
  kelmar.broadcast_object_visible(text), kelmar.community_own_object(text) from public;
grant execute on function kelmar.user_association(uuid), kelmar.community_post_visible(uuid),
  kelmar.community_caller(), kelmar.community_live_post(uuid, uuid),
  kelmar.broadcast_live_delivery(uuid, uuid), kelmar.community_own_image(text, uuid, uuid),
  kelmar.broadcast_object_visible(text), kelmar.community_own_object(text)
  to authenticated, service_role;

-- Row security ----------------------------------------------------------------------------------

create policy community_posts_select on public.community_posts for select to authenticated
  using (kelmar.is_member_of(association_id));
create policy community_post_media_select on public.community_post_media for select
  to authenticated using (kelmar.community_post_visible(post_id));
create policy community_post_reactions_select on public.community_post_reactions for select
  to authenticated using (kelmar.community_post_visible(post_id));
create policy community_post_comments_select on public.community_post_comments for select
  to authenticated using (kelmar.is_member_of(association_id));
create policy community_profiles_select on public.community_profiles for select
  to authenticated using (kelmar.is_member_of(kelmar.user_association(user_id)));

revoke all on public.community_posts, public.community_post_media,
  public.community_post_reactions, public.community_post_comments, public.community_profiles,
  public.platform_broadcast_profile, public.platform_broadcast_posts,
  public.platform_broadcast_media, public.platform_broadcast_deliveries,
  public.platform_broadcast_reactions, public.platform_broadcast_comments,
  public.platform_broadcast_shares
  from anon, authenticated;
grant select on public.community_post_media, public.community_post_reactions,
  public.community_profiles to authenticated;
-- A removal's reason is the moderator's note, not the members'.
grant select (id, association_id, author_user_id, post_kind, body, original_post_id, deleted_at,
              edited_at, created_at) on public.community_posts to authenticated;
grant select (id, post_id, association_id, parent_comment_id, author_user_id, body, created_at,
              edited_at, deleted_at) on public.community_post_comments to authenticated;
grant select, insert, update, delete on public.community_posts, public.community_post_media,
  public.community_post_reactions, public.community_post_comments, public.community_profiles,
  public.platform_broadcast_profile, public.platform_broadcast_posts,
  public.platform_broadcast_media, public.platform_broadcast_deliveries,
  public.platform_broadcast_reactions, public.platform_broadcast_comments,
  public.platform_broadcast_shares
  to service_role;

-- Storage ---------------------------------------------------------------------------------------

create policy community_media_select on storage.objects for select to authenticated using (
  bucket_id = 'community-media'
  and (storage.foldername(name))[1] = (select kelmar.my_association_id())::text
  and kelmar.is_member_of(kelmar.my_association_id()));
create policy community_media_insert on storage.objects for insert to authenticated with check (
  bucket_id = 'community-media' and kelmar.community_own_object(name)
  and lower(storage.extension(name)) in ('jpg', 'jpeg', 'png', 'webp')
  and metadata ->> 'mimetype' in ('image/jpeg', 'image/png', 'image/webp'));
create policy community_media_delete on storage.objects for delete to authenticated using (
  bucket_id = 'community-media' and kelmar.community_own_object(name));

create policy platform_broadcast_media_member_select on storage.objects for select
  to authenticated using (
    bucket_id = 'platform-broadcast-media' and kelmar.broadcast_object_visible(name));

-- Procedures ------------------------------------------------------------------------------------

create or replace function public.community_create_post(p_body text, p_media jsonb)
returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  v_me record;
  v_id uuid;
  v_item jsonb;
  v_path text;
  v_image record;
  v_index integer := 0;
begin
  select * into v_me from kelmar.community_caller();
  if p_media is not null and jsonb_typeof(p_media) <> 'array' then
    raise exception 'p_media must be a list.' using errcode = 'PT400';
  end if;
  if coalesce(jsonb_array_length(p_media), 0) > 10 then
    raise exception 'A post holds at most 10 images.' using errcode = 'PT400';
  end if;
  if length(coalesce(p_body, '')) > 10000 then
    raise exception 'The post is too long.' using errcode = 'PT400';
  end if;
  insert into public.community_posts (association_id, author_user_id, post_kind, body)
  values (v_me.association_id, v_me.user_id, 'post', coalesce(p_body, ''))
  returning id into v_id;
  for v_item in select value from jsonb_array_elements(coalesce(p_media, '[]'::jsonb)) loop
    if jsonb_typeof(v_item) <> 'object' or jsonb_typeof(v_item -> 'storage_path') <> 'string' then
      raise exception 'Each image needs a storage_path.' using errcode = 'PT400';
    end if;
    v_path := v_item ->> 'storage_path';
    select * into v_image
    from kelmar.community_own_image(v_path, v_me.user_id, v_me.association_id);
    insert into public.community_post_media (post_id, storage_path, mime_type, byte_size,
                                             sort_order)
    values (v_id, v_path, v_image.mime_type, v_image.byte_size, v_index);
    v_index := v_index + 1;
  end loop;
  return v_id;
end
$$;

create or replace function public.community_update_post(p_post_id uuid, p_body text)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_me record;
  v_post public.community_posts;
begin
  select * into v_me from kelmar.community_caller();
  v_post := kelmar.community_live_post(p_post_id, v_me.association_id);
  if v_post.author_user_id <> v_me.user_id then
    raise exception 'Only the author can edit this post.' using errcode = 'PT403';
  end if;
  if length(coalesce(p_body, '')) > 10000 then
    raise exception 'The post is too long.' using errcode = 'PT400';
  end if;
  update public.community_posts set body = coalesce(p_body, ''), edited_at = now()
  where id = v_post.id;
end
$$;

create or replace function public.community_delete_post(p_post_id uuid, p_reason text)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_me record;
  v_post public.community_posts;
begin
  select * into v_me from kelmar.community_caller();
  v_post := kelmar.community_live_post(p_post_id, v_me.association_id);
  if v_post.author_user_id <> v_me.user_id
     and not kelmar.is_assoc_admin(v_post.association_id) then
    raise exception 'Only the author or an administrator can remove this post.'
      using errcode = 'PT403';
  end if;
  update public.community_posts set deleted_at = now(), deleted_reason = left(p_reason, 500)
  where id = v_post.id;
end
$$;

create or replace function public.community_share_post(p_original_post_id uuid, p_body text)
returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  v_me record;
  v_original public.community_posts;
  v_id uuid;
begin
  select * into v_me from kelmar.community_caller();
  v_original := kelmar.community_live_post(p_original_post_id, v_me.association_id);
  if length(coalesce(p_body, '')) > 10000 then
    raise exception 'The post is too long.' using errcode = 'PT400';
  end if;
  insert into public.community_posts (association_id, author_user_id, post_kind, body,
                                      original_post_id)
  values (v_me.association_id, v_me.user_id, 'share', coalesce(p_body, ''), v_original.id)
  returning id into v_id;
  return v_id;
end
$$;

create or replace function public.community_toggle_reaction(p_post_id uuid,
                                                            p_reaction_type text)
returns boolean
language plpgsql security definer set search_path = '' as $$
declare
  v_me record;
  v_post public.community_posts;
begin
  select * into v_me from kelmar.community_caller();
  if p_reaction_type is distinct from 'like' then
    raise exception 'Unknown reaction.' using errcode = 'PT400';
  end if;
  v_post := kelmar.community_live_post(p_post_id, v_me.association_id);
  delete from public.community_post_reactions
  where post_id = v_post.id and user_id = v_me.user_id and reaction_type = 'like';
  if found then
    return false;
  end if;
  insert into public.community_post_reactions (post_id, user_id, reaction_type)
  values (v_post.id, v_me.user_id, 'like');
  return true;
end
$$;

create or replace function public.community_add_comment(p_post_id uuid, p_body text,
                                                        p_parent_comment_id uuid)
returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  v_me record;
  v_post public.community_posts;
  v_id uuid;
begin
  select * into v_me from kelmar.community_caller();
  v_post := kelmar.community_live_post(p_post_id, v_me.association_id);
  if btrim(coalesce(p_body, '')) = '' or length(p_body) > 5000 then
    raise exception 'A comment needs between 1 and 5000 characters.' using errcode = 'PT400';
  end if;
  if p_parent_comment_id is not null
     and not exists (select 1 from public.community_post_comments c
                     where c.id = p_parent_comment_id and c.post_id = v_post.id
                       and c.deleted_at is null) then
    raise exception 'The comment answered was not found.' using errcode = 'PT404';
  end if;
  insert into public.community_post_comments (post_id, association_id, parent_comment_id,
                                              author_user_id, body)
  values (v_post.id, v_post.association_id, p_parent_comment_id, v_me.user_id, p_body)
  returning id into v_id;
  return v_id;
end
$$;

create or replace function public.community_update_my_profile(p_bio text, p_show_location boolean,
                                                              p_cover_image_path text)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_me record;
begin
  select * into v_me from kelmar.community_caller();
  if length(coalesce(p_bio, '')) > 500 then
    raise exception 'The text about you holds at most 500 characters.' using errcode = 'PT400';
  end if;
  if p_cover_image_path is not null then
    perform kelmar.community_own_image(p_cover_image_path, v_me.user_id, v_me.association_id);
  end if;
  insert into public.community_profiles (user_id, bio, show_location, cover_image_path,
                                         updated_at)
  values (v_me.user_id, p_bio, coalesce(p_show_location, true), p_cover_image_path, now())
  on conflict (user_id) do update
    set bio = excluded.bio, show_location = excluded.show_location,
        cover_image_path = excluded.cover_image_path, updated_at = now();
end
$$;

-- The broadcasts delivered to the caller's association and the members' re-shares of them,
-- newest first. A re-share row carries the share's own id and text as `share_id` and
-- `share_body`; `body` is always the broadcast's.
create or replace function public.platform_broadcast_feed(p_offset integer, p_limit integer)
returns table (broadcast_id uuid, delivery_id uuid, share_id uuid, body text, share_body text,
               created_at timestamptz, display_name text, logo_path text, media jsonb,
               is_repost boolean, sharer_id uuid, sharer_first_name text,
               sharer_last_name text, sharer_avatar_url text, sharer_role_slug text,
               reaction_count integer, comment_count integer, reacted_by_me boolean)
language plpgsql stable security definer set search_path = '' as $$
declare
  v_me record;
begin
  select * into v_me from kelmar.community_caller();
  return query
  with delivered as (
    select d.id as delivery_id, b.id as broadcast_id, coalesce(b.body, '') as body,
           b.created_at,
           (select jsonb_agg(jsonb_build_object('id', m.id, 'storage_path', m.storage_path,
                                                'mime_type', m.mime_type,
                                                'byte_size', m.byte_size,
                                                'sort_order', m.sort_order)
                             order by m.sort_order)
            from public.platform_broadcast_media m where m.broadcast_id = b.id) as media,
           (select count(*)::integer from public.platform_broadcast_reactions r
            where r.delivery_id = d.id) as reaction_count,
           (select count(*)::integer from public.platform_broadcast_comments c
            where c.delivery_id = d.id and c.deleted_at is null) as comment_count,
           exists (select 1 from public.platform_broadcast_reactions r
                   where r.delivery_id = d.id and r.user_id = v_me.user_id) as reacted_by_me
    from public.platform_broadcast_deliveries d
    join public.platform_broadcast_posts b on b.id = d.broadcast_id
    where d.association_id = v_me.association_id and b.deleted_at is null
  ), entries as (
    select e.broadcast_id, e.delivery_id, null::uuid as share_id, e.body, null::text as share_body,
           e.created_at, e.media, false as is_repost, null::uuid as sharer_id,
           null::text as sharer_first_name, null::text as sharer_last_name,
           null::text as sharer_avatar_url, null::text as sharer_role_slug, e.reaction_count,
           e.comment_count, e.reacted_by_me
    from delivered e
    union all
    select e.broadcast_id, e.delivery_id, s.id, e.body, s.body, s.created_at, e.media, true,
           u.id, u.first_name, u.last_name, u.avatar_url, u.role_slug, e.reaction_count,
           e.comment_count, e.reacted_by_me
    from delivered e
    join public.platform_broadcast_shares s on s.delivery_id = e.delivery_id
    join public.users u on u.id = s.user_id
    where s.deleted_at is null
  )
  select x.broadcast_id, x.delivery_id, x.share_id, x.body, x.share_body, x.created_at,
         f.display_name, f.logo_path, x.media, x.is_repost, x.sharer_id, x.sharer_first_name,
         x.sharer_last_name, x.sharer_avatar_url, x.sharer_role_slug, x.reaction_count,
         x.comment_count, x.reacted_by_me
  from entries x left join public.platform_broadcast_profile f on true
  order by x.created_at desc, coalesce(x.share_id, x.broadcast_id) desc
  offset greatest(coalesce(p_offset, 0), 0)
  limit least(greatest(coalesce(p_limit, 50), 0), 50);
end
$$;

create or replace function public.platform_broadcast_share(p_delivery_id uuid, p_body text)
returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  v_me record;
  v_delivery uuid;
  v_id uuid;
begin
  select * into v_me from kelmar.community_caller();
  v_delivery := kelmar.broadcast_live_delivery(p_delivery_id, v_me.association_id);
  if length(coalesce(p_body, '')) > 10000 then
    raise exception 'The post is too long.' using errcode = 'PT400';
  end if;
  insert into public.platform_broadcast_shares (delivery_id, user_id, body)
  values (v_delivery, v_me.user_id, coalesce(p_body, ''))
  returning id into v_id;
  return v_id;
end
$$;

create or replace function public.platform_broadcast_toggle_reaction(p_delivery_id uuid)
returns boolean
language plpgsql security definer set search_path = '' as $$
declare
  v_me record;
  v_delivery uuid;
begin
  select * into v_me from kelmar.community_caller();
  v_delivery := kelmar.broadcast_live_delivery(p_delivery_id, v_me.association_id);
  delete from public.platform_broadcast_reactions
  where delivery_id = v_delivery and user_id = v_me.user_id;
  if found then
    return false;
  end if;
  insert into public.platform_broadcast_reactions (delivery_id, user_id)
  values (v_delivery, v_me.user_id);
  return true;
end
$$;

create or replace function public.platform_broadcast_comments(p_delivery_id uuid)
returns table (id uuid, parent_comment_id uuid, author_user_id uuid, body text,
               created_at timestamptz, first_name text, last_name text, avatar_url text,
               role_slug text)
language plpgsql stable security definer set search_path = '' as $$
declare
  v_me record;
  v_delivery uuid;
begin
  select * into v_me from kelmar.community_caller();
  v_delivery := kelmar.broadcast_live_delivery(p_delivery_id, v_me.association_id);
  return query
  select c.id, c.parent_comment_id, c.author_user_id, c.body, c.created_at, u.first_name,
         u.last_name, u.avatar_url, u.role_slug
  from public.platform_broadcast_comments c
  join public.users u on u.id = c.author_user_id
  where c.delivery_id = v_delivery and c.deleted_at is null
  order by c.created_at desc;
end
$$;

create or replace function public.platform_broadcast_add_comment(p_delivery_id uuid, p_body text,
                                                                 p_parent_comment_id uuid)
returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  v_me record;
  v_delivery uuid;
  v_id uuid;
begin
  select * into v_me from kelmar.community_caller();
  v_delivery := kelmar.broadcast_live_delivery(p_delivery_id, v_me.association_id);
  if btrim(coalesce(p_body, '')) = '' or length(p_body) > 5000 then
    raise exception 'A comment needs between 1 and 5000 characters.' using errcode = 'PT400';
  end if;
  if p_parent_comment_id is not null
     and not exists (select 1 from public.platform_broadcast_comments c
                     where c.id = p_parent_comment_id and c.delivery_id = v_delivery
                       and c.deleted_at is null) then
    raise exception 'The comment answered was not found.' using errcode = 'PT404';
  end if;
  insert into public.platform_broadcast_comments (delivery_id, parent_comment_id,
                                                  author_user_id, body)
  values (v_delivery, p_parent_comment_id, v_me.user_id, p_body)
  returning id into v_id;
  return v_id;
end
$$;

revoke execute on function public.community_create_post(text, jsonb),
  public.community_update_post(uuid, text), public.community_delete_post(uuid, text),
  public.community_share_post(uuid, text), public.community_toggle_reaction(uuid, text),
  public.community_add_comment(uuid, text, uuid),
  public.community_update_my_profile(text, boolean, text),
  public.platform_broadcast_feed(integer, integer), public.platform_broadcast_share(uuid, text),
  public.platform_broadcast_toggle_reaction(uuid), public.platform_broadcast_comments(uuid),
  public.platform_broadcast_add_comment(uuid, text, uuid)
  from public;
grant execute on function public.community_create_post(text, jsonb),
  public.community_update_post(uuid, text), public.community_delete_post(uuid, text),
  public.community_share_post(uuid, text), public.community_toggle_reaction(uuid, text),
  public.community_add_comment(uuid, text, uuid),
  public.community_update_my_profile(text, boolean, text),
  public.platform_broadcast_feed(integer, integer), public.platform_broadcast_share(uuid, text),
  public.platform_broadcast_toggle_reaction(uuid), public.platform_broadcast_comments(uuid),
  public.platform_broadcast_add_comment(uuid, text, uuid)
  to authenticated, service_role;
