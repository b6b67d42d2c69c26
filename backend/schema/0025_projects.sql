-- Association projects: the rules of the `projects` rows (the table itself came with finance),
-- their likes, comments and comment likes, the contributor counts, and the objects of the public
-- `projects` bucket under projects/<association id>/cover/ and projects/<association id>/gallery/.
--
-- Every user of an association reads its projects, likes and comments (staff too); its
-- administrator and secretary create projects; only a project's creator edits or deletes it and
-- removes its pictures. Likes and comments are written by their own author only, in the author's
-- own association. Contributor counts are computed here so that no invoice leaves the server.

-- Pictures ------------------------------------------------------------------------------------------

-- The roles offered "Projects".
create or replace function kelmar.is_project_manager(a uuid) returns boolean
language sql stable set search_path = '' as $$
  select kelmar.has_role_in(a, array['assoc_admin', 'secretary'])
$$;

-- Whether `p_path` names a picture object of association `a` in folder `p_kind` (cover or
-- gallery) and `p_url` is that object's public address. Only the path of the address is judged:
-- the host is whatever the client's backend address was.
create or replace function kelmar.project_picture_ok(p_path text, p_url text, a uuid,
                                                     p_kind text) returns boolean
language sql immutable set search_path = '' as $$
  select coalesce(
    length(p_path) <= 200 and length(p_url) <= 2048
    and p_path ~ ('^projects/' || a::text || '/'
                  || case p_kind when 'cover' then 'cover/[0-9]{1,16}'
                                 else 'gallery/[0-9]{1,16}-[0-9]{1,6}' end
                  || '\.[a-z0-9]{1,16}$')
    and p_url ~ '^https?://[^/?#]+(/[^?#]*)?/object/public/projects/'
    and right(p_url, length(p_path) + 24) = '/object/public/projects/' || p_path,
    false)
$$;

-- A gallery as the pages write it: an array of {url, path, name} objects of association `a`.
create or replace function kelmar.project_images_ok(p_images jsonb, a uuid) returns boolean
language sql immutable set search_path = '' as $$
  select coalesce(
    jsonb_typeof(p_images) = 'array' and jsonb_array_length(p_images) <= 200
    and not exists (
      select 1 from jsonb_array_elements(p_images) e(v)
       where not coalesce(
               jsonb_typeof(e.v) = 'object'
               and jsonb_typeof(e.v -> 'url') = 'string'
               and jsonb_typeof(e.v -> 'path') = 'string'
               and jsonb_typeof(e.v -> 'name') = 'string'
               and length(e.v ->> 'name') between 1 and 255
               and kelmar.project_picture_ok(e.v ->> 'path', e.v ->> 'url', a, 'gallery'),
               false)),
    false)
$$;

revoke execute on function kelmar.is_project_manager(uuid),
  kelmar.project_picture_ok(text, text, uuid, text), kelmar.project_images_ok(jsonb, uuid)
  from public;
grant execute on function kelmar.is_project_manager(uuid),
  kelmar.project_picture_ok(text, text, uuid, text), kelmar.project_images_ok(jsonb, uuid)
  to anon, authenticated, service_role;

-- Rows ----------------------------------------------------------------------------------------------

alter table public.projects
  add constraint projects_sizes check (
    length(btrim(project_name)) between 1 and 300
    and coalesce(length(project_type), 0) <= 64 and coalesce(length(status), 0) <= 64
    and coalesce(length(description), 0) <= 10000 and coalesce(length(location), 0) <= 500
    and coalesce(length(cover_image_url), 0) <= 2048
    and coalesce(length(cover_image_path), 0) <= 200
    and jsonb_typeof(images) = 'array'),
  add constraint projects_volunteers_count_check check (volunteers_count >= 0);

drop policy if exists projects_select_members on public.projects;
drop policy if exists projects_select_staff on public.projects;
drop policy if exists projects_insert_members on public.projects;
drop policy if exists projects_update_owner on public.projects;
drop policy if exists projects_delete_owner on public.projects;

-- The caller's association is looked up once per statement, so the row test is a plain
-- comparison the association index serves.
create policy projects_select_members on public.projects for select
  to authenticated using (
    association_id = (select kelmar.my_association_id())
    and (select kelmar.is_member_of(kelmar.my_association_id())));
create policy projects_select_staff on public.projects for select
  to authenticated using ((select kelmar.is_staff()));

create policy projects_insert_managers on public.projects for insert
  to authenticated with check (
    uploaded_by = auth.uid()
    and association_id = kelmar.my_association_id()
    and kelmar.is_project_manager(association_id)
    and is_active
    and ((cover_image_path is null and cover_image_url is null)
         or kelmar.project_picture_ok(cover_image_path, cover_image_url, association_id,
                                      'cover'))
    and kelmar.project_images_ok(images, association_id));

create policy projects_update_creator on public.projects for update
  to authenticated
  using (uploaded_by = auth.uid() and kelmar.is_member_of(association_id))
  with check (
    uploaded_by = auth.uid()
    and ((cover_image_path is null and cover_image_url is null)
         or kelmar.project_picture_ok(cover_image_path, cover_image_url, association_id,
                                      'cover'))
    and kelmar.project_images_ok(images, association_id));

create policy projects_delete_creator on public.projects for delete
  to authenticated
  using (uploaded_by = auth.uid() and kelmar.is_member_of(association_id));

-- association_id, uploaded_by, is_active and created_at are never written after the insert.
revoke all on public.projects from anon, authenticated;
grant select, delete on public.projects to authenticated;
grant insert (association_id, uploaded_by, project_name, project_type, description, location,
              start_date, end_date, status, cover_image_url, cover_image_path, images, budget,
              completion_percentage, is_active)
  on public.projects to authenticated;
grant update (project_name, project_type, description, location, start_date, end_date, status,
              cover_image_url, cover_image_path, images, budget, completion_percentage,
              volunteers_count, updated_at)
  on public.projects to authenticated;
grant select, insert, update, delete on public.projects to service_role;
select kelmar_meta.enable_realtime('public.projects'::regclass);

-- Whether the caller may read and react to project `p`: a user of its association.
create or replace function kelmar.project_in_my_association(p uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.projects x
                  where x.id = p and x.association_id = kelmar.my_association_id()
                    and kelmar.is_member_of(x.association_id))
$$;

-- Likes -----------------------------------------------------------------------------------------------

create table public.project_likes (
  id uuid primary key default gen_random_uuid(),
  project_id uuid not null,
  user_id uuid not null,
  created_at timestamptz not null default now(),
  constraint project_likes_project_id_fkey foreign key (project_id)
    references public.projects (id) on delete cascade,
  constraint project_likes_user_id_fkey foreign key (user_id)
    references public.users (id) on delete cascade,
  constraint project_likes_project_user_key unique (project_id, user_id)
);
create index project_likes_user_idx on public.project_likes (user_id);

-- Comments --------------------------------------------------------------------------------------------

create table public.project_comments (
  id uuid primary key default gen_random_uuid(),
  project_id uuid not null,
  user_id uuid not null,
  user_name text,
  user_avatar text,
  comment text not null,
  created_at timestamptz not null default now(),
  constraint project_comments_project_id_fkey foreign key (project_id)
    references public.projects (id) on delete cascade,
  constraint project_comments_user_id_fkey foreign key (user_id)
    references public.users (id) on delete cascade,
  constraint project_comments_comment_check check (length(btrim(comment)) between 1 and 5000)
);
create index project_comments_project_idx
  on public.project_comments (project_id, created_at desc);

-- The author's name and picture are copied from their users row, whatever the client sent.
create or replace function kelmar.project_comments_author() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  select nullif(btrim(coalesce(u.first_name, '') || ' ' || coalesce(u.last_name, '')), ''),
         u.avatar_url
    into new.user_name, new.user_avatar
    from public.users u where u.id = new.user_id;
  return new;
end
$$;
revoke execute on function kelmar.project_comments_author() from public;
create trigger project_comments_author before insert on public.project_comments
  for each row execute function kelmar.project_comments_author();

create table public.project_comment_likes (
  id uuid primary key default gen_random_uuid(),
  comment_id uuid not null,
  user_id uuid not null,
  created_at timestamptz not null default now(),
  constraint project_comment_likes_comment_id_fkey foreign key (comment_id)
    references public.project_comments (id) on delete cascade,
  constraint project_comment_likes_user_id_fkey foreign key (user_id)
    references public.users (id) on delete cascade,
  constraint project_comment_likes_comment_user_key unique (comment_id, user_id)
);
create index project_comment_likes_user_idx on public.project_comment_likes (user_id);

create or replace function kelmar.project_comment_in_my_association(c uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.project_comments x
                  where x.id = c and kelmar.project_in_my_association(x.project_id))
$$;

revoke execute on function kelmar.project_in_my_association(uuid),
  kelmar.project_comment_in_my_association(uuid) from public;
grant execute on function kelmar.project_in_my_association(uuid),
  kelmar.project_comment_in_my_association(uuid) to authenticated, service_role;

create policy project_likes_select on public.project_likes for select
  to authenticated using (kelmar.project_in_my_association(project_id) or (select kelmar.is_staff()));
create policy project_likes_insert_own on public.project_likes for insert
  to authenticated with check (
    user_id = auth.uid() and kelmar.project_in_my_association(project_id));
create policy project_likes_delete_own on public.project_likes for delete
  to authenticated using (
    user_id = auth.uid() and kelmar.project_in_my_association(project_id));

create policy project_comments_select on public.project_comments for select
  to authenticated using (kelmar.project_in_my_association(project_id) or (select kelmar.is_staff()));
create policy project_comments_insert_own on public.project_comments for insert
  to authenticated with check (
    user_id = auth.uid() and kelmar.project_in_my_association(project_id));

create policy project_comment_likes_select on public.project_comment_likes for select
  to authenticated using (
    kelmar.project_comment_in_my_association(comment_id) or (select kelmar.is_staff()));
create policy project_comment_likes_insert_own on public.project_comment_likes for insert
  to authenticated with check (
    user_id = auth.uid() and kelmar.project_comment_in_my_association(comment_id));
create policy project_comment_likes_delete_own on public.project_comment_likes for delete
  to authenticated using (
    user_id = auth.uid() and kelmar.project_comment_in_my_association(comment_id));

revoke all on public.project_likes, public.project_comments, public.project_comment_likes
  from anon, authenticated;
grant select, delete on public.project_likes, public.project_comment_likes to authenticated;
grant insert (project_id, user_id) on public.project_likes to authenticated;
grant insert (comment_id, user_id) on public.project_comment_likes to authenticated;
grant select on public.project_comments to authenticated;
grant insert (project_id, user_id, user_name, user_avatar, comment)
  on public.project_comments to authenticated;
grant select, insert, update, delete on public.project_likes, public.project_comments,
  public.project_comment_likes to service_role;
select kelmar.restrict_writes_to_open_associations('public.project_likes');
select kelmar.restrict_writes_to_open_associations('public.project_comments');
select kelmar.restrict_writes_to_open_associations('public.project_comment_likes');

-- Contributors ------------------------------------------------------------------------------------

-- Distinct members with a "paid" invoice on any campaign of each asked project of the caller's
-- association. Other projects are left out; every project asked for and readable gets a row.
create or replace function public.project_contributor_counts(p_project_ids uuid[])
returns table (project_id uuid, contributors_count integer)
language plpgsql stable security definer set search_path = '' as $$
begin
  if coalesce(cardinality(p_project_ids), 0) > 1000 then
    raise exception 'at most 1000 projects at once' using errcode = '22023';
  end if;
  return query
    select p.id,
           (select count(distinct i.member_id)::integer
              from public.contribution_campaigns c
              join public.member_invoices i on i.contribution_campaign_id = c.id
             where c.project_id = p.id and i.status = 'paid' and i.member_id is not null)
      from public.projects p
     where p.id = any (coalesce(p_project_ids, '{}'))
       and p.association_id = kelmar.my_association_id()
       and kelmar.is_member_of(p.association_id);
end
$$;
revoke execute on function public.project_contributor_counts(uuid[]) from public;
grant execute on function public.project_contributor_counts(uuid[])
  to authenticated, service_role;

-- Files ---------------------------------------------------------------------------------------------

update storage.buckets set public = true, file_size_limit = 5242880, updated_at = now()
 where id = 'projects';

-- An object name of the caller's own association's cover or gallery folder, in the form and of
-- the picture types the project pages write.
create or replace function kelmar.project_object_name_ok(p_name text) returns boolean
language sql stable set search_path = '' as $$
  select coalesce(
    array_length(storage.foldername(p_name), 1) = 3
      and (storage.foldername(p_name))[1] = 'projects'
      and (storage.foldername(p_name))[2] = kelmar.my_association_id()::text
      and case (storage.foldername(p_name))[3]
            when 'cover' then storage.filename(p_name) ~ '^[0-9]{1,16}\.(jpg|jpeg|png|webp)$'
            when 'gallery' then storage.filename(p_name)
                                  ~ '^[0-9]{1,16}-[0-9]{1,6}\.(jpg|jpeg|png|bmp|webp|gif|tif|tiff|apng)$'
            else false end,
    false)
$$;

-- Listing and removal: any name directly under the caller's association's two folders.
create or replace function kelmar.project_object_in_own_folder(p_name text) returns boolean
language sql stable set search_path = '' as $$
  select coalesce(
    array_length(storage.foldername(p_name), 1) = 3
      and (storage.foldername(p_name))[1] = 'projects'
      and (storage.foldername(p_name))[2] = kelmar.my_association_id()::text
      and (storage.foldername(p_name))[3] in ('cover', 'gallery'),
    false)
$$;

revoke execute on function kelmar.project_object_name_ok(text),
  kelmar.project_object_in_own_folder(text) from public;
grant execute on function kelmar.project_object_name_ok(text),
  kelmar.project_object_in_own_folder(text) to anon, authenticated, service_role;

create policy projects_bucket_select on storage.objects for select
  to authenticated using (
    bucket_id = 'projects'
    and ((kelmar.project_object_in_own_folder(name)
          and kelmar.is_member_of(kelmar.my_association_id()))
         or (select kelmar.is_staff())));
-- No update policy: an upload never replaces an existing object.
create policy projects_bucket_insert on storage.objects for insert
  to authenticated with check (
    bucket_id = 'projects'
    and kelmar.project_object_name_ok(name)
    and kelmar.is_project_manager(kelmar.my_association_id())
    and kelmar.caller_can_write());
create policy projects_bucket_delete on storage.objects for delete
  to authenticated using (
    bucket_id = 'projects'
    and owner = auth.uid()
    and kelmar.project_object_in_own_folder(name)
    and kelmar.caller_can_write());
